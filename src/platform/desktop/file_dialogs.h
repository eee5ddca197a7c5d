#pragma once

// The desktop's save and open dialogs behind a small interface, so that
// tests can stand in for the user.

#include "platform/base/async.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavrin::desktop {

struct SaveRequest {
    QString title;
    QString proposedName;
    QString extension; // the one allowed extension, without the full stop
    // Written by dialogs that write on confirm; without it the caller writes.
    std::optional<QByteArray> content;
};

struct OpenRequest {
    QString title;
    QStringList extensions;
    bool multiple = false;
};

class FileDialogs {
public:
    virtual ~FileDialogs();

    // The chosen path, or nothing when the user cancelled. A dialog that
    // writes the content itself does so before it returns.
    virtual Task<std::optional<QString>> save(SaveRequest request) = 0;
    // The chosen paths; empty when cancelled.
    virtual Task<QStringList> open(OpenRequest request) = 0;

    // The installed dialogs (the Qt ones unless others were installed).
    static std::shared_ptr<FileDialogs> current();
    // Installs dialogs (null means the Qt ones) and hands back the previous.
    static std::shared_ptr<FileDialogs> install(std::shared_ptr<FileDialogs> dialogs);
};

// Qt's dialogs. The save dialog writes the content on confirm, so a file the
// user chose to replace is replaced.
class QtFileDialogs final : public FileDialogs {
public:
    Task<std::optional<QString>> save(SaveRequest request) override;
    Task<QStringList> open(OpenRequest request) override;
};

// Replaces the file at path with content as a whole, or leaves it as it was
// and throws Error.
void writeFileWhole(const QString& path, const QByteArray& content);

} // namespace tavrin::desktop
