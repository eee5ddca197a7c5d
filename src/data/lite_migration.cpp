#include "data/lite_migration.h"

#include "platform/base/errors.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <optional>
#include <system_error>

namespace tavrin::data {

namespace {

namespace fs = std::filesystem;

const QString databaseName = QStringLiteral("tavrix.sqlite");

// The database's logs. A rollback journal or a write-ahead log belongs to its
// database and goes in just before it; "-shm" is only an index that SQLite
// rebuilds, so it is never copied.
const char* const databaseLogs[] = {"-wal", "-journal"};
const char* const databaseIndex = "-shm";

// A copy is written here first and renamed into place, so that an attempt
// cut short leaves no half-written file under the real name. A leftover of
// such an attempt is overwritten by the next one.
const char* const partSuffix = ".lite.part";

fs::path toPath(const QString& text)
{
    return fs::path(QFile::encodeName(text).toStdString());
}

QString fromPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

[[noreturn]] void fail(const QString& what, const fs::path& path, const std::error_code& ec)
{
    throw Error(what + QStringLiteral(" ") + fromPath(path) + QStringLiteral(": ") +
                QString::fromStdString(ec.message()));
}

fs::file_type typeOf(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return ec ? fs::file_type::not_found : status.type();
}

bool existsHere(const fs::path& path)
{
    return typeOf(path) != fs::file_type::not_found;
}

// A folder reached through a link is fine here: only the older folder's own
// listing leaves links alone.
void makeFolder(const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!ec && !fs::is_directory(path, ec) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        fail(QStringLiteral("cannot create the folder"), path, ec);
}

void copyIntoPlace(const fs::path& from, const fs::path& to)
{
    fs::path part = to;
    part += partSuffix;
    std::error_code ec;
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        fail(QStringLiteral("cannot copy"), from, ec);
    }
}

bool isDatabaseFile(const fs::path& relative)
{
    if (relative.has_parent_path())
        return false;
    const QString name = fromPath(relative);
    if (name == databaseName || name == databaseName + QLatin1String(databaseIndex))
        return true;
    for (const char* log : databaseLogs)
        if (name == databaseName + QLatin1String(log))
            return true;
    return false;
}

bool copyLiteTree(const QString& liteFolder, const QString& proFolder)
{
    if (QDir::cleanPath(liteFolder) == QDir::cleanPath(proFolder))
        return false;
    const fs::path lite = toPath(liteFolder);
    const fs::path pro = toPath(proFolder);
    std::error_code ec;
    if (!fs::is_directory(lite, ec))
        return false;
    const fs::path liteDatabase = lite / toPath(databaseName);
    if (typeOf(liteDatabase) != fs::file_type::regular)
        return false;
    const fs::path proDatabase = pro / toPath(databaseName);
    if (existsHere(proDatabase))
        return false;

    makeFolder(pro);

    // Everything but the database and its logs, in listing order, without
    // following links.
    fs::recursive_directory_iterator it(lite, fs::directory_options::none, ec);
    if (ec)
        fail(QStringLiteral("cannot list"), lite, ec);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            fail(QStringLiteral("cannot list"), lite, ec);
        const fs::path source = it->path();
        const fs::path relative = source.lexically_relative(lite);
        const fs::path target = pro / relative;
        switch (typeOf(source)) {
        case fs::file_type::directory:
            makeFolder(target);
            break;
        case fs::file_type::regular:
            if (isDatabaseFile(relative) || existsHere(target))
                break;
            makeFolder(target.parent_path());
            copyIntoPlace(source, target);
            break;
        default:
            // Links and special files stay behind.
            break;
        }
    }
    if (ec)
        fail(QStringLiteral("cannot list"), lite, ec);

    // The log before the database: the database's presence is what ends all
    // later attempts, so it must arrive last. A log here without its database
    // is left over from elsewhere and would be replayed into the copy.
    for (const char* log : databaseLogs) {
        const fs::path source = lite / toPath(databaseName + QLatin1String(log));
        const fs::path target = pro / toPath(databaseName + QLatin1String(log));
        if (typeOf(source) == fs::file_type::regular) {
            copyIntoPlace(source, target);
        } else if (existsHere(target)) {
            std::error_code removeError;
            fs::remove(target, removeError);
            if (removeError)
                fail(QStringLiteral("cannot remove"), target, removeError);
        }
    }
    copyIntoPlace(liteDatabase, proDatabase);
    return true;
}

struct CopyOutcome {
    bool copied = false;
    std::optional<QString> error;
};

void writeFailureLine(const QString& error)
{
    qDebug().noquote() << QStringLiteral("Tavrin Pro: could not bring Lite data across: ") + error;
}

} // namespace

QString liteFolderName(const QString& folderPath)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folderPath));
    const QString segment = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    if (segment == QLatin1String("Tavrin Pro"))
        return QStringLiteral("Tavrin Lite");
    QString out = segment;
    out.replace(QLatin1String("tavrinpro"), QLatin1String("tavrinlite"), Qt::CaseSensitive);
    return out;
}

Task<bool> moveLiteData(QString liteFolder, QString proFolder)
{
    // File work runs on a pool thread, one entry after another; exceptions
    // do not cross QFuture, so the outcome carries the error back.
    const CopyOutcome outcome = co_await QtConcurrent::run([liteFolder, proFolder] {
        CopyOutcome out;
        try {
            out.copied = copyLiteTree(liteFolder, proFolder);
        } catch (const std::exception& e) {
            out.error = QString::fromUtf8(e.what());
        }
        return out;
    });
    if (outcome.error)
        throw Error(*outcome.error);
    co_return outcome.copied;
}

Task<void> migrateFromLite()
{
    try {
        const QString own = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (own.isEmpty())
            throw BadState(QStringLiteral("no application-support folder"));
        const QString clean = QDir::cleanPath(own);
        const QString lite = QDir(QFileInfo(clean).path()).filePath(liteFolderName(clean));
        co_await moveLiteData(lite, clean);
    } catch (...) {
        writeFailureLine(describeException(std::current_exception()));
    }
}

} // namespace tavrin::data
