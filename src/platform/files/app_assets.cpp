/*
 * Finds build assets by key in one folder and either reads them whole or copies them out to the
 * support folder. Every read passes safeKey first and then asks appAssetFolder, whose override is
 * shared by the whole process.
 */
#include "platform/files/app_assets.h"

#include "platform/files/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavrin::files {

namespace {

// Built on first use, so it is ready whatever the order of static initialisation; the reference
// lets the setter write to it.
QString& assetFolderOverride()
{
    static QString folder;
    return folder;
}

// Splitting keeps empty parts, so "a//b" and "a/" fail just as "a/../b" does. The colon rules out
// a drive prefix such as "C:".
bool safeKey(const QString& key)
{
    if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.contains(QLatin1Char('\\')) ||
        key.contains(QLatin1Char(':')))
        return false;
    for (const QString& part : key.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral(".."))
            return false;
    }
    return true;
}

} // namespace

QString appAssetFolder()
{
    if (!assetFolderOverride().isEmpty())
        return assetFolderOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
}

void setAppAssetFolder(const QString& folder)
{
    assetFolderOverride() = folder;
}

std::optional<QByteArray> readAppAsset(const QString& key)
{
    if (!safeKey(key))
        return std::nullopt;
    QFile file(QDir(appAssetFolder()).filePath(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> copyAppAsset(const QString& key, const QString& name, qint64 staleBytes)
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty())
        return std::nullopt;
    const QString path = QDir(support).filePath(name);
    const QFileInfo target(path);
    // With staleBytes at 44, a 44-byte file is written again and a 45-byte one is kept.
    if (target.exists() && target.size() > staleBytes)
        return path;
    const std::optional<QByteArray> bytes = readAppAsset(key);
    if (!bytes || bytes->isEmpty() || !QDir().mkpath(target.path()) || !writeWholeFile(path, *bytes))
        return std::nullopt;
    return path;
}

} // namespace tavrin::files
