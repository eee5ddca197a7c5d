/*
 * Derives names, extensions and size labels for stored files and picks a viewer for a path. A path
 * is cut to its last piece and then to its lower-cased extension, which FilePreviews::of looks up
 * among known text extensions before asking Qt's MIME database. Only the path's text and a given
 * size are used; no file is opened.
 */
#include "models/tasks/stored_file.h"

#include "models/tasks/task_name_table.h"
#include "platform/text/number_text.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <array>

namespace tavrin::models {

namespace {

const detail::NameTable<StoredFileKind, 2> kFileKinds{"StoredFileKind", {"voiceNote", "attachment"}};
const detail::NameTable<PreviewKind, 6> kPreviewKinds{
    "PreviewKind", {"text", "image", "video", "audio", "pdfText", "none"}};
const detail::NameTable<SearchHitKind, 5> kHitKinds{
    "SearchHitKind", {"task", "pin", "dailyNote", "boardNote", "attachment"}};

QString lastPathPiece(const QString& path)
{
    // lastIndexOf gives -1 for an absent separator, so a path with neither is returned whole from
    // index 0. A path ending in a separator gives the empty text.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The name's extension with its point, lower-cased; "" when the name has no
// point or its last point starts it.
QString dottedExtension(const QString& path)
{
    // Folders are cut off first, so the point in "a.b/file" is not taken for the start of an
    // extension.
    const QString name = lastPathPiece(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot).toLower() : QString();
}

QString sizeBands(qint64 bytes)
{
    // 1535 bytes give 2047 / 1024, cut to "1 KB", and 1536 give "2 KB". Just below the megabyte
    // limit, 1048575 still reads "1024 KB".
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1048576)
        return formatFixed(double(bytes) / 1048576.0, 1) + QStringLiteral(" MB");
    // Whole kilobytes, halves up; bytes is positive here.
    return QString::number((bytes + 512) / 1024) + QStringLiteral(" KB");
}

// Entries are compared with a lower-cased extension that includes its point, so they must be
// written the same way. ".env" matches "prod.env" but not a file named just ".env", whose
// extension is empty.
constexpr std::array<const char*, 39> kTextExtensions{
    ".dart", ".py",   ".js",   ".ts",   ".tsx",  ".jsx", ".rs",   ".go",   ".java",      ".kt",
    ".swift", ".c",   ".h",    ".cpp",  ".hpp",  ".cs",  ".rb",   ".php",  ".sh",        ".ps1",
    ".sql",  ".html", ".css",  ".scss", ".yaml", ".yml", ".toml", ".ini",  ".cfg",       ".md",
    ".txt",  ".csv",  ".tsv",  ".json", ".xml",  ".log", ".env",  ".gitignore", ".lock"};

constexpr std::array<const char*, 7> kTextMimeTypes{
    "application/json",   "application/xml",  "application/javascript", "application/x-sh",
    "application/toml",   "application/x-yaml", "application/yaml"};

// The MIME type the shared MIME database gives the extension, or "".
QString mimeForExtension(const QString& dottedExt)
{
    if (dottedExt.isEmpty())
        return QString();
    static const QMimeDatabase db;
    // A made-up base name is enough, as the database matches on the name's pattern here.
    const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("file") + dottedExt);
    return types.isEmpty() ? QString() : types.first().name().toLower();
}

} // namespace

QString toName(StoredFileKind value) { return kFileKinds.name(value); }
QString toName(PreviewKind value) { return kPreviewKinds.name(value); }
QString toName(SearchHitKind value) { return kHitKinds.name(value); }
QString toDebugText(StoredFileKind value) { return kFileKinds.debugText(value); }
QString toDebugText(PreviewKind value) { return kPreviewKinds.debugText(value); }
QString toDebugText(SearchHitKind value) { return kHitKinds.debugText(value); }

QString StoredFile::name() const { return lastPathPiece(path); }

QString StoredFile::extension() const
{
    const QString dotted = dottedExtension(path);
    return dotted.isEmpty() ? QString() : dotted.mid(1);
}

// The test is whether a size is present, not whether it is above zero, so an empty file reads "0
// B".
QString StoredFile::sizeLabel() const { return sizeBytes ? sizeBands(*sizeBytes) : QStringLiteral("missing"); }

PreviewKind FilePreviews::of(const QString& path)
{
    const QString ext = dottedExtension(path);
    // This list goes before the MIME lookup because some extensions have a second meaning: ".ts"
    // is also used for video streams, but opens as text here.
    for (const char* text : kTextExtensions) {
        if (!ext.isEmpty() && ext == QLatin1String(text))
            return PreviewKind::text;
    }
    const QString mime = mimeForExtension(ext);
    if (mime.isEmpty())
        return PreviewKind::none;
    if (mime.startsWith(QLatin1String("image/")))
        return PreviewKind::image;
    if (mime.startsWith(QLatin1String("video/")))
        return PreviewKind::video;
    if (mime.startsWith(QLatin1String("audio/")))
        return PreviewKind::audio;
    if (mime == QLatin1String("application/pdf"))
        return PreviewKind::pdfText;
    if (mime.startsWith(QLatin1String("text/")))
        return PreviewKind::text;
    // These are readable as text although their type does not start with "text/".
    for (const char* type : kTextMimeTypes) {
        if (mime == QLatin1String(type))
            return PreviewKind::text;
    }
    return PreviewKind::none;
}

QString FilePreviews::cannotShow(qint64 sizeBytes, const QString& path)
{
    // Without an extension the sentence reads "No preview for this, 2 KB."
    const QString ext = dottedExtension(path).mid(1).toUpper();
    return QStringLiteral("No preview for ") + (ext.isEmpty() ? QStringLiteral("this") : ext) +
           QStringLiteral(", ") + _size(sizeBytes) + QStringLiteral(". It is still here, and Tavrin can still send it.");
}

QString FilePreviews::_size(qint64 sizeBytes) { return sizeBands(sizeBytes); }

} // namespace tavrin::models
