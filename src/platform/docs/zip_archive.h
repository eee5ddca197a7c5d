#pragma once

// Zip archives through libzip: a writer that adds files and folders with
// their times and modes, Deflate-compressed, and a reader that lists entries
// and unpacks them one at a time.

#include "platform/time/date_time.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct zip;

namespace tavrin::docs {

class ZipWriter {
public:
    // Starts a new archive at path; nothing appears there before close().
    explicit ZipWriter(const QString& path);
    // An archive not closed is discarded.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // The file is read at close(): it must stay in place until then.
    void addFile(const QString& sourcePath, const QString& entryName);
    // As addFile, with the time and mode given rather than read.
    void addFile(const QString& sourcePath, const QString& entryName, const DateTime& modified, quint32 mode);
    // A folder entry; "/" is appended to the name.
    void addFolder(const QString& entryName, const DateTime& modified, quint32 mode);
    // Writes the archive; throws Error when it cannot.
    void close();

private:
    void _setAttributes(qint64 index, const QString& entryName, const DateTime& modified, quint32 mode);

    QString m_path;
    zip* m_zip = nullptr;
};

struct ZipEntry {
    qint64 index = 0;
    QString name;       // as stored, "/" between segments
    quint64 size = 0;   // uncompressed, as the archive states it
    bool isFolder = false;
    bool isLink = false;
    quint32 mode = 0;   // Unix permission and type bits, 0 when not recorded
    DateTime modified;
};

class ZipReader {
public:
    // Opens and checks the archive's structure; FormatError for a file that
    // is not a whole zip archive.
    explicit ZipReader(const QString& path);
    // Reads an archive held in memory (the bytes are copied).
    static std::unique_ptr<ZipReader> fromBytes(const QByteArray& bytes);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const QList<ZipEntry>& entries() const { return m_entries; }
    // Unpacks one entry to the file at path (replacing it), checking its size
    // and checksum; FormatError for damaged data.
    void extract(const ZipEntry& entry, const QString& path) const;
    // One entry's content, at most maxBytes of it; FormatError beyond.
    QByteArray read(const ZipEntry& entry, qint64 maxBytes) const;

private:
    ZipReader() = default;
    void _list();
    template <class Sink>
    void _stream(const ZipEntry& entry, Sink sink) const;

    QByteArray m_bytes;
    zip* m_zip = nullptr;
    QList<ZipEntry> m_entries;
};

} // namespace tavrin::docs
