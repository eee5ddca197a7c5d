/*
 * Makes one zip copy of the app's data per local day and prunes the older copies. runIfDue finds
 * the two folders and hands runIn to offThread; there the dated file name alone decides whether
 * today's work is done. The same names give the order in which lastBackup picks the newest copy
 * and runIn drops the oldest, so no separate record of past runs is needed.
 */
#include "exchange/auto_backup.h"

#include "exchange/backup_service.h"
#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "platform/time/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>

namespace tavrin::exchange {

QString AutoBackup::_two(int number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); }

std::optional<QString> AutoBackup::folder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    return QDir(documents).filePath(QStringLiteral("Tavrin Backups"));
}

QStringList AutoBackup::_zips(const QString& backups)
{
    QStringList out;
    const QDir dir(backups);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (info.fileName().endsWith(QLatin1String(".zip")))
            out.append(info.absoluteFilePath());
    // Within one folder the padded month and day make text order match date order: 2024-10-02
    // sorts above 2024-09-30.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a > b; });
    return out;
}

std::optional<DateTime> AutoBackup::lastBackup()
{
    const auto dir = folder();
    if (!dir || !QFileInfo(*dir).isDir())
        return std::nullopt;
    const QStringList zips = _zips(*dir);
    if (zips.isEmpty())
        return std::nullopt;
    return DateTime::fromQDateTime(QFileInfo(zips.first()).lastModified());
}

void AutoBackup::runIn(const QString& source, const QString& backups, const DateTime& now)
{
    if (!QFileInfo(backups).isDir()) {
        if (!QDir().mkpath(backups))
            throw Error(QStringLiteral("cannot create ") + backups);
        // The copies hold everything the app keeps: for the user's eyes only.
        ::chmod(QFile::encodeName(backups).constData(), 0700);
    }
    const DateTime day = now.toLocal();
    const QString target = QDir(backups).filePath(QStringLiteral("tavrin-backup-") + QString::number(day.year()) +
                                                  QLatin1Char('-') + _two(day.month()) + QLatin1Char('-') +
                                                  _two(day.day()) + QStringLiteral(".zip"));
    if (QFileInfo::exists(target))
        return;
    // A file under the target name means that today is done, so an unfinished zip must not carry
    // it. The .part ending also keeps it out of _zips.
    const QString part = target + QStringLiteral(".part");
    BackupService::writeBackup(source, part, false);
    if (!QFile::rename(part, target))
        throw Error(QStringLiteral("cannot rename ") + part);
    const QStringList zips = _zips(backups);
    // The list runs newest first, so with eight daily copies only index 7, the oldest, is removed.
    for (qsizetype i = kKept; i < zips.size(); ++i)
        QFile::remove(zips[i]);
}

Task<void> AutoBackup::runIfDue() { return runIfDue(Clock::current().now()); }

Task<void> AutoBackup::runIfDue(DateTime now)
{
    try {
        const auto backups = folder();
        if (!backups)
            co_return;
        const QString source = BackupService::supportFolder();
        co_await offThread([source, backups = *backups, now] {
            runIn(source, backups, now);
            return true;
        });
    } catch (...) {
        // A daily copy that fails is tried again at the next launch.
    }
}

} // namespace tavrin::exchange
