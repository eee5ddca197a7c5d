/*
 * Wraps libzip handles in two classes that turn its error codes into exceptions. ZipWriter queues
 * files and folders on an open handle, gives each its time and Unix mode through _setAttributes,
 * and commits them together in close(). ZipReader fills its entry list once, when it is opened;
 * extract and read then pull an entry's data through _stream, which holds it to the listed size.
 * Both classes own their handle and discard it in the destructor. Adding has to come before
 * close(), which clears the writer's handle.
 */
#include "platform/docs/zip_archive.h"

#include "platform/base/errors.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <zip.h>

namespace tavrin::docs {

namespace {

// A failed zip_open leaves no handle to ask, only a code, so a temporary error object is built
// from it. The text belongs to that object and is copied before zip_error_fini releases it.
QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// For an open handle: libzip keeps the last error on the archive itself.
QString archiveError(zip* archive)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
}

// lstat describes a link itself, not the file it points to. The result includes the type bits,
// which addFile masks off.
quint32 modeOf(const QFileInfo& info)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0)
        throw Error(QStringLiteral("cannot read ") + info.absoluteFilePath());
    return quint32(st.st_mode);
}

} // namespace

// ---- writer ----

ZipWriter::ZipWriter(const QString& path) : m_path(path)
{
    int code = 0;
    // ZIP_TRUNCATE ignores an archive already at path, so none of its entries are carried over.
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_zip)
        throw Error(QStringLiteral("cannot create the archive ") + path + QStringLiteral(": ") + zipErrorText(code));
}

ZipWriter::~ZipWriter()
{
    // Null after a successful close(), so only an unfinished or failed archive gets here.
    if (m_zip)
        zip_discard(m_zip);
}

void ZipWriter::addFile(const QString& sourcePath, const QString& entryName)
{
    const QFileInfo info(sourcePath);
    addFile(sourcePath, entryName, DateTime::fromQDateTime(info.lastModified()), modeOf(info));
}

void ZipWriter::addFile(const QString& sourcePath, const QString& entryName, const DateTime& modified, quint32 mode)
{
    zip_error_t error;
    zip_error_init(&error);
    // Start 0 and length -1 take the whole file.
    zip_source_t* source = zip_source_file_create(QFile::encodeName(sourcePath).constData(), 0, -1, &error);
    if (!source) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw Error(QStringLiteral("cannot read ") + sourcePath + QStringLiteral(": ") + why);
    }
    zip_error_fini(&error);
    const zip_int64_t index = zip_file_add(m_zip, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds; after a failure it is still
        // ours to free.
        zip_source_free(source);
        throw Error(QStringLiteral("cannot add ") + entryName + QStringLiteral(": ") + archiveError(m_zip));
    }
    if (zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)
        throw Error(QStringLiteral("cannot compress ") + entryName + QStringLiteral(": ") + archiveError(m_zip));
    // The type bits passed in are replaced, so 0644 and 0100644 are both stored as 0100644.
    _setAttributes(index, entryName, modified, (mode & 07777) | S_IFREG);
}

void ZipWriter::addFolder(const QString& entryName, const DateTime& modified, quint32 mode)
{
    QString name = entryName;
    if (!name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    const zip_int64_t index = zip_dir_add(m_zip, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
    if (index < 0)
        throw Error(QStringLiteral("cannot add ") + name + QStringLiteral(": ") + archiveError(m_zip));
    _setAttributes(index, name, modified, (mode & 07777) | S_IFDIR);
}

void ZipWriter::_setAttributes(qint64 index, const QString& entryName, const DateTime& modified, quint32 mode)
{
    // Cut to whole seconds: 1500000 microseconds become 1.
    const time_t seconds = time_t(modified.microsecondsSinceEpoch() / 1000000);
    // A Unix mode sits in the upper 16 bits of the external attributes: 0100644 is 0x81A4 and is
    // stored as 0x81A40000. ZipReader::_list shifts it back.
    if (zip_file_set_mtime(m_zip, zip_uint64_t(index), seconds, 0) != 0 ||
        zip_file_set_external_attributes(m_zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(mode) << 16) != 0)
        throw Error(QStringLiteral("cannot describe ") + entryName + QStringLiteral(": ") + archiveError(m_zip));
}

void ZipWriter::close()
{
    if (!m_zip)
        throw BadState(QStringLiteral("the archive is closed already"));
    // A failed zip_close leaves the handle open, so m_zip is kept for the destructor to discard.
    if (zip_close(m_zip) != 0)
        throw Error(QStringLiteral("cannot write the archive ") + m_path + QStringLiteral(": ") + archiveError(m_zip));
    m_zip = nullptr;
}

// ---- reader ----

ZipReader::ZipReader(const QString& path)
{
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_zip)
        throw FormatError(QStringLiteral("not a readable zip archive: ") + zipErrorText(code));
    _list();
}

std::unique_ptr<ZipReader> ZipReader::fromBytes(const QByteArray& bytes)
{
    std::unique_ptr<ZipReader> reader(new ZipReader());
    // The source made below neither copies nor frees its buffer, so m_bytes must hold the data,
    // unchanged, for as long as m_zip is open. The destructor discards the archive before the
    // members go.
    reader->m_bytes = bytes;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(reader->m_bytes.constData(), zip_uint64_t(reader->m_bytes.size()), 0, &error);
    if (source)
        reader->m_zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // Covers both failures, no source and a source that would not open. Only a successful open
    // takes over the source, hence the free here.
    if (!reader->m_zip) {
        if (source)
            zip_source_free(source);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw FormatError(QStringLiteral("not a readable zip archive: ") + why);
    }
    zip_error_fini(&error);
    reader->_list();
    return reader;
}

ZipReader::~ZipReader()
{
    if (m_zip)
        zip_discard(m_zip);
}

void ZipReader::_list()
{
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // A name is required; size and time are used only when their valid bit is set.
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw FormatError(QStringLiteral("unreadable entry %1 in the archive").arg(i));
        ZipEntry e;
        e.index = i;
        e.name = QString::fromUtf8(st.name);
        // An unstated size counts as 0, so _stream rejects such an entry as soon as it yields a
        // byte.
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (st.valid & ZIP_STAT_MTIME)
            e.modified = DateTime::fromSecondsSinceEpoch(st.mtime);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Other systems lay these attributes out differently, so the mode stays 0 for their
        // entries.
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            e.mode = attributes >> 16;
        e.isLink = e.mode != 0 && S_ISLNK(e.mode);
        // Either sign is enough: an archive without Unix modes still marks its folders by the
        // trailing slash.
        e.isFolder = e.name.endsWith(QLatin1Char('/')) || (e.mode != 0 && S_ISDIR(e.mode));
        m_entries.append(std::move(e));
    }
}

// Feeds the entry to sink in pieces of at most 64 KiB while keeping a running total. For a stated
// size of 70000, full reads give 65536 and then 4464 bytes; a further byte throws before its piece
// reaches the sink, and a lower total throws after the last read.
template <class Sink>
void ZipReader::_stream(const ZipEntry& entry, Sink sink) const
{
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(entry.index), 0);
    if (!file)
        throw FormatError(QStringLiteral("cannot read ") + entry.name + QStringLiteral(": ") + archiveError(m_zip));
    char buffer[64 * 1024];
    quint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            const QString why = QString::fromUtf8(zip_error_strerror(zip_file_get_error(file)));
            zip_fclose(file);
            throw FormatError(QStringLiteral("damaged entry ") + entry.name + QStringLiteral(": ") + why);
        }
        if (n == 0)
            break;
        total += quint64(n);
        if (total > entry.size) {
            zip_fclose(file);
            throw FormatError(QStringLiteral("entry ") + entry.name + QStringLiteral(" is longer than stated"));
        }
        // The sink may throw, as the one in extract does on a failed write, and the entry's handle
        // must be closed before the exception travels on.
        try {
            sink(buffer, qint64(n));
        } catch (...) {
            zip_fclose(file);
            throw;
        }
    }
    if (zip_fclose(file) != 0)
        throw FormatError(QStringLiteral("damaged entry ") + entry.name);
    if (total != entry.size)
        throw FormatError(QStringLiteral("entry ") + entry.name + QStringLiteral(" is shorter than stated"));
}

void ZipReader::extract(const ZipEntry& entry, const QString& path) const
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + out.errorString());
    _stream(entry, [&](const char* data, qint64 n) {
        if (out.write(data, n) != n)
            throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + out.errorString());
    });
    // QFile buffers what it is given, so a full disk may show only at this point.
    if (!out.flush())
        throw Error(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + out.errorString());
}

QByteArray ZipReader::read(const ZipEntry& entry, qint64 maxBytes) const
{
    // Checked before anything is unpacked. Since _stream stops beyond entry.size, the result stays
    // within a limit of zero or more.
    if (entry.size > quint64(maxBytes))
        throw FormatError(QStringLiteral("entry ") + entry.name + QStringLiteral(" is too large"));
    QByteArray out;
    _stream(entry, [&](const char* data, qint64 n) { out.append(data, n); });
    return out;
}

} // namespace tavrin::docs
