/*
 * Copies attached files into one folder under names that carry an owner and a time, and reads
 * those names back. keep() takes the time stamp, builds the name with partsOf and hands the
 * copying to copyInto through offThread, falling back to the source path on failure. displayName
 * undoes what partsOf and copyInto add, so the name format and its pattern have to change
 * together.
 */
#include "platform/files/attachment_store.h"

#include "platform/base/debug_log.h"
#include "platform/base/off_thread.h"
#include "platform/desktop/platform_profile.h"
#include "platform/time/date_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tavrin {

namespace {

// Kept in two halves so that copyInto can put a counter between them.
struct NameParts {
    QString stem;      // everything up to the counter
    QString extension; // with its dot, or empty
};

// For "photo.tar.gz", an owner starting "1234abcd" and the time 1700000000000, the stem is
// "1234abcd_photo.tar-1700000000000" and the extension ".gz": only the last dot counts.
NameParts partsOf(const QString& source, const std::optional<QString>& blockId, qint64 millis)
{
    const QString name = QFileInfo(source).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot (".profile") starts the name, not an extension.
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    QString prefix;
    if (blockId) {
        // Separators and dot segments out, so the name stays one file name.
        QString owner;
        // An owner of "a/../b" gives the prefix "ab_".
        for (const QString& segment : blockId->left(8).split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
            if (segment != QLatin1String(".") && segment != QLatin1String(".."))
                owner += segment;
        }
        prefix = owner + QLatin1Char('_');
    }
    return {prefix + base + QLatin1Char('-') + QString::number(millis), extension};
}

// Claims a free name (exclusive create, so that two keeps at once never
// share one) and copies the bytes into it; none on any failure, with no
// partial file left behind.
std::optional<QString> copyInto(const QString& folder, const QString& source, const NameParts& parts)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Nothing is read from the source until a name is claimed, so a retry needs no rewind.
    for (int counter = 0;; ++counter) {
        const QString name =
            parts.stem + (counter == 0 ? QString() : QLatin1Char('-') + QString::number(counter)) + parts.extension;
        const QString target = QDir(folder).filePath(name);
        // A name that would land anywhere but directly in the folder is refused before a file is
        // created.
        if (QFileInfo(target).absolutePath() != QFileInfo(folder).absoluteFilePath())
            return std::nullopt;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name moves on to the next counter. Another cause, such as a folder that
            // cannot be written, would fail for each name in turn and keep the loop going for
            // ever.
            if (QFileInfo::exists(target))
                continue;
            return std::nullopt;
        }
        char buffer[64 * 1024];
        bool ok = true;
        for (;;) {
            const qint64 n = in.read(buffer, sizeof buffer);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (out.write(buffer, n) != n) {
                ok = false;
                break;
            }
        }
        // Buffered bytes may fail to reach the disk only at the flush or the close, so success is
        // settled after both.
        ok = out.flush() && ok;
        out.close();
        if (!ok || out.error() != QFileDevice::NoError) {
            out.remove();
            return std::nullopt;
        }
        return target;
    }
}

} // namespace

bool AttachmentStore::exists(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo(path).isFile();
}

QString AttachmentStore::folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("attachments"));
}

bool AttachmentStore::isManaged(const QString& path)
{
    const bool windows = desktop::PlatformProfile::current().kind() == desktop::PlatformProfile::Kind::windowsOs;
    static const QRegularExpression windowsSeparators(QStringLiteral("[/\\\\]"));
    // Outside Windows a backslash is an ordinary character in a file name and must not split the
    // path.
    const QStringList segments =
        windows ? path.split(windowsSeparators) : path.split(QLatin1Char('/'));
    return segments.contains(QStringLiteral("attachments"));
}

QString AttachmentStore::_baseName(const QString& source, const std::optional<QString>& blockId, qint64 millis)
{
    const NameParts parts = partsOf(source, blockId, millis);
    return parts.stem + parts.extension;
}

QString AttachmentStore::displayName(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList segments = path.split(separators);
    const QString& name = segments.constLast();
    // Only a file directly inside a folder named "attachments" is taken for a stored copy.
    if (segments.size() < 2 || segments.at(segments.size() - 2) != QLatin1String("attachments"))
        return name;
    // Owner ids are UUIDs, so a prefix is 8 hex digits; the stamp is whole
    // milliseconds, the counter a small number.
    static const QRegularExpression stored(
        QStringLiteral("^(?:[0-9A-Fa-f]{8}_)?(.+)-[0-9]{10,}(?:-[0-9]{1,9})?(\\.[^.]*)?$"));
    // "1234abcd_photo-1700000000000-2.png" gives "photo.png". The first group is greedy, so a name
    // that already ended in a stamp loses only the last one. A counter has at most 9 digits and a
    // stamp at least 10, which keeps the two apart.
    const QRegularExpressionMatch match = stored.match(name);
    return match.hasMatch() ? match.captured(1) + match.captured(2) : name;
}

// The parameters are taken by value because the coroutine may still need them after the caller's
// own strings are gone.
Task<QString> AttachmentStore::keep(QString source, std::optional<QString> blockId)
{
    if (!exists(source))
        co_return source;
    const QString target = folder();
    // Only the last level is made: the support folder is expected to exist.
    if (!QFileInfo(target).isDir() && !QDir().mkdir(target))
        co_return source;
    const NameParts parts = partsOf(source, blockId, DateTime::now().millisecondsSinceEpoch());
    // The lambda captures copies, so the work shares no variables with the suspended coroutine.
    const auto copied = co_await offThread([target, source, parts] { return copyInto(target, source, parts); });
    co_return copied.value_or(source);
}

Task<bool> revealFile(QString path)
{
    if (!AttachmentStore::exists(path))
        co_return false;
    if (!desktop::PlatformProfile::current().revealInFileManager(QFileInfo(path).absoluteFilePath())) {
        debugLine(QStringLiteral("could not reveal ") + path, QStringLiteral("the file manager did not start"));
        co_return false;
    }
    co_return true;
}

} // namespace tavrin
