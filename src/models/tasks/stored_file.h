#pragma once

// Files kept in the app's storage as the stored-files sheet lists them, the
// choice of a file viewer, and the hits of the global search.

#include "platform/time/date_time.h"

#include <QString>

#include <optional>

namespace tavrin::models {

enum class StoredFileKind { voiceNote, attachment };
enum class PreviewKind { text, image, video, audio, pdfText, none };
enum class SearchHitKind { task, pin, dailyNote, boardNote, attachment };

QString toName(StoredFileKind value);
QString toName(PreviewKind value);
QString toName(SearchHitKind value);
QString toDebugText(StoredFileKind value);
QString toDebugText(PreviewKind value);
QString toDebugText(SearchHitKind value);

struct StoredFile {
    QString path;
    StoredFileKind kind = StoredFileKind::attachment;
    QString taskId;
    QString taskTitle;
    QString trackId;
    DateTime time; // the task's start
    std::optional<qint64> sizeBytes; // absent when the file is missing
    // Both absent for a task's own attachments and voice note.
    std::optional<int> pageNumber;
    std::optional<QString> pageBlockId;

    bool operator==(const StoredFile&) const = default;

    // The last piece of the path, split at "/" and "\".
    QString name() const;
    // Lower-cased text after the name's last "." unless that point starts
    // the name; "" otherwise ("photo.JPG" gives "jpg", ".env" gives "").
    QString extension() const;
    // "missing", "512 B", "2 KB", "1.5 MB".
    QString sizeLabel() const;
};

class FilePreviews {
public:
    // The viewer that can show the file, chosen from its extension.
    static PreviewKind of(const QString& path);
    // "No preview for ZIP, 2 KB. It is still here, and Tavrin can still send it."
    static QString cannotShow(qint64 sizeBytes, const QString& path);

private:
    static QString _size(qint64 sizeBytes);
};

// One result of the global search.
struct SearchHit {
    SearchHitKind kind = SearchHitKind::task;
    QString title;
    QString detail;
    std::optional<QString> taskId; // absent for pins and daily notes
    std::optional<DateTime> day;   // daily notes only

    bool operator==(const SearchHit&) const = default;
};

} // namespace tavrin::models
