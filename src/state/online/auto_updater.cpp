/*
 * Looks for a newer build on the download host, fetches its installer, compares it with the
 * published SHA-256 digest and later starts it. checkNow runs check, which leaves a pending.json
 * naming the verified file and announces the build through ready. _apply begins from that record,
 * possibly in a later run of the app, hashes the file again and starts it. attempt.json remembers
 * the last start, so that unasked attempts are spaced out. The state of the running process sits
 * in one static Process without a lock, and builds are compared by the whole number after the "+".
 */
#include "state/online/auto_updater.h"

#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "platform/desktop/platform_profile.h"
#include "platform/net/http_client.h"
#include "platform/net/online_addresses.h"
#include "platform/time/clock.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace tavrin::state {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The outer optional tells whether a test has set a value; the inner one is that value and may
// itself be none, which stands for an unknown build.
std::optional<std::optional<qint64>>& testBuild()
{
    static std::optional<std::optional<qint64>> build;
    return build;
}

std::optional<qint64> wholeNumber(const QString& text)
{
    static const QRegularExpression digits(s("^[+-]?\\d+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    // Text that fits the pattern can still be too large for qint64; ok is then false and the
    // result is none.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

} // namespace

// ---- build numbers ----

QString InstallFacts::version() { return s("1.3.2+15"); }

std::optional<qint64> InstallFacts::numberIn(const QString& versionText)
{
    // "1.3.2+15" has its last plus at index 5, so the text from index 6 gives 15. "1.3.2" and
    // "1.3.2+" give none.
    const qsizetype plus = versionText.lastIndexOf(u'+');
    if (plus < 0 || plus == versionText.size() - 1)
        return std::nullopt;
    return wholeNumber(versionText.mid(plus + 1));
}

std::optional<qint64> InstallFacts::runningBuild()
{
    if (testBuild())
        return *testBuild();
    return numberIn(version());
}

void InstallFacts::setRunningBuildForTests(std::optional<std::optional<qint64>> build) { testBuild() = build; }

// ---- the plan's rules ----

std::optional<qint64> AutoUpdatePlan::buildOf(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // The first plus counts here, while numberIn takes the last. "2.0+16" gives 16 in both, but
    // "2.0+1+16" gives none here, because "1+16" is not a whole number.
    const qsizetype plus = text->indexOf(u'+');
    if (plus < 0)
        return std::nullopt;
    return wholeNumber(text->mid(plus + 1).trimmed());
}

std::optional<QString> AutoUpdatePlan::installerIn(const json::Json& manifest)
{
    const json::Json* files = json::member(manifest, "files");
    if (!files || !files->is_object())
        return std::nullopt;
    const std::optional<QString> name = json::stringAt(*files, "windows");
    // The name becomes part of an address and of a path in the updates folder, so it may hold no
    // separators: "setup-16.exe" passes, "a/setup.exe" does not.
    static const QRegularExpression safeName(s("^[A-Za-z0-9._-]{1,120}$"));
    if (!name || !safeName.match(*name).hasMatch() || !name->toLower().endsWith(s(".exe")))
        return std::nullopt;
    return name;
}

bool AutoUpdatePlan::eligible(std::optional<qint64> build, const QString& executablePath)
{
    if (!build)
        return false;
    // Lower-cased because Windows paths ignore case. Both tests below are written for that form,
    // the first with native backslashes.
    const QString path = executablePath.toLower();
    if (path.contains(s("\\windowsapps\\")))
        return false;
    return path.endsWith(s("tavrix.exe"));
}

bool AutoUpdatePlan::mayAttempt(std::optional<DateTime> lastAt, std::optional<qint64> lastBuild, qint64 pendingBuild,
                                DateTime now)
{
    // The waiting time applies only to a repeat of the same build. With no record, or with a
    // record for build 16 when 17 is pending, the attempt may go ahead at once.
    if (lastBuild != pendingBuild || !lastAt)
        return true;
    return now.microsecondsSinceEpoch() - lastAt->microsecondsSinceEpoch() > kAttemptGapUs;
}

bool AutoUpdatePlan::checksumMatches(const QString& digestText, const QString& computed)
{
    // A digest file often has the file name after the digest, so only the first word is compared.
    const QStringList words = digestText.trimmed().split(QRegularExpression(s("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    const QString first = words.first().toLower();
    // A SHA-256 digest has 32 bytes, hence 64 hex digits; text of another length is refused
    // whatever was computed.
    return first.size() == 64 && first == computed.toLower();
}

QStringList AutoUpdatePlan::installerSwitches()
{
    return {s("/VERYSILENT"), s("/SUPPRESSMSGBOXES"), s("/NORESTART"), s("/CLOSEAPPLICATIONS"), s("/LOG")};
}

// ---- the ready value ----

ReadyBuild::ReadyBuild() { m_changes.add(std::nullopt); }

void ReadyBuild::set(std::optional<qint64> build)
{
    // A repeated check that finds the same build again would otherwise notify the listeners each
    // time.
    if (build == m_value)
        return;
    m_value = build;
    m_changes.add(build);
}

// ---- the updater ----

namespace {

struct Process {
    ReadyBuild ready;
    bool checking = false;
    bool started = false;
    // The application object owns the timer and may delete it first; the QPointer then turns null
    // instead of dangling.
    QPointer<QTimer> repeating;
    std::function<std::shared_ptr<net::HttpClient>()> clients;
};

Process& process()
{
    static Process p;
    return p;
}

QString pendingPath() { return QDir(AutoUpdater::updatesFolder()).filePath(s("pending.json")); }
QString attemptPath() { return QDir(AutoUpdater::updatesFolder()).filePath(s("attempt.json")); }

// The file's text; throws when it cannot be read.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(s("cannot read ") + path + s(": ") + file.errorString());
    return file.readAll();
}

// QSaveFile writes to a temporary file and puts it in place at commit, so an interrupted write
// leaves the earlier record whole.
void writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(s("cannot write ") + path + s(": ") + file.errorString());
}

std::shared_ptr<net::HttpClient> newClient()
{
    if (process().clients)
        return process().clients();
    return std::make_shared<net::QtHttpClient>();
}

QUrl hostUrl(const QString& path)
{
    const std::optional<QUrl> url = net::usableAddress(net::OnlineAddresses::current().downloadHost, path);
    if (!url)
        throw BadState(s("the download host is not an https address"));
    return *url;
}

Task<QString> fetchText(std::shared_ptr<net::HttpClient> client, QUrl url)
{
    net::HttpRequest request;
    request.url = url;
    net::HttpLimits limits;
    limits.startTimeoutMs = AutoUpdater::kConnectTimeoutMs;
    limits.bodyTimeoutMs = AutoUpdater::kStallTimeoutMs;
    limits.maxBodyBytes = AutoUpdater::kMaxSmallFileBytes;
    const net::HttpResponse response = co_await client->send(std::move(request), limits);
    if (response.status != 200)
        throw net::NetworkError(net::NetworkError::Kind::failed,
                                s("HTTP %1 from %2").arg(response.status).arg(url.toString()));
    if (response.bodyTooLarge)
        throw net::NetworkError(net::NetworkError::Kind::failed, url.toString() + s(" is larger than 64 KiB"));
    co_return QString::fromUtf8(response.body);
}

// The canonical form of `path` when it lies inside `folder`.
bool liesIn(const QString& path, const QString& folder)
{
    // The canonical form resolves links and ".." parts and is empty for a path that does not
    // exist, so both the file and the folder have to be there.
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString dir = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps a neighbour such as "updates2/x.exe" from passing as a file in
    // "updates".
    return !file.isEmpty() && !dir.isEmpty() && file.startsWith(dir + u'/');
}

// Any trouble with the record counts as no earlier attempt, so a damaged file permits an early
// retry instead of blocking the update.
std::optional<std::pair<qint64, DateTime>> readAttempt()
{
    try {
        if (!QFile::exists(attemptPath()))
            return std::nullopt;
        const std::optional<json::Json> record = json::tryParse(readAll(attemptPath()));
        if (!record || !record->is_object())
            return std::nullopt;
        const std::optional<qint64> build = json::intAt(*record, "build");
        const std::optional<DateTime> at = DateTime::tryParse(json::stringAt(*record, "at").value_or(QString()));
        if (!build || !at)
            return std::nullopt;
        return std::pair{*build, *at};
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

ReadyBuild& AutoUpdater::ready() { return process().ready; }

bool AutoUpdater::checking() { return process().checking; }

void AutoUpdater::setClientMaker(std::function<std::shared_ptr<net::HttpClient>()> maker)
{
    process().clients = std::move(maker);
}

void AutoUpdater::resetForTests()
{
    Process& p = process();
    p.ready.set(std::nullopt);
    p.checking = false;
    p.started = false;
    // Deleting the timer ends its ticks, and with started cleared startBackgroundChecks can run
    // again. Deleting a null pointer does nothing.
    delete p.repeating.data();
    p.clients = nullptr;
}

bool AutoUpdater::_eligible()
{
    return AutoUpdatePlan::eligible(InstallFacts::runningBuild(), desktop::PlatformProfile::current().executablePath());
}

QString AutoUpdater::updatesFolder()
{
    const std::optional<QString> local = desktop::PlatformProfile::current().environment(s("LOCALAPPDATA"));
    if (local && !local->isEmpty())
        return QDir(QDir::fromNativeSeparators(*local)).filePath(s("Tavrin Pro/updates"));
    // Never the shared temporary folder: nobody else may plant an installer.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache.isEmpty() ? QDir::homePath() + s("/.cache") : cache).filePath(s("Tavrin Pro/updates"));
}

void AutoUpdater::startBackgroundChecks()
{
    Process& p = process();
    // A second call must not add another pair of timers. An ineligible install returns before
    // started is set.
    if (p.started || !_eligible())
        return;
    p.started = true;
    QObject* app = QCoreApplication::instance();
    // The application object is the context, so the shot is dropped if that object goes first. The
    // repeating timer also counts from now, not from the first check.
    QTimer::singleShot(kFirstCheckMs, app, [] { fireAndLog(s("checking for updates"), checkNow()); });
    p.repeating = new QTimer(app);
    p.repeating->setInterval(kCheckIntervalMs);
    QObject::connect(p.repeating, &QTimer::timeout, [] { fireAndLog(s("checking for updates"), checkNow()); });
    p.repeating->start();
}

Task<void> AutoUpdater::checkNow()
{
    Process& p = process();
    // Two checks at once could write the same ".part" file and the same record.
    if (!_eligible() || p.checking)
        co_return;
    p.checking = true;
    // The destructor clears the flag however the coroutine ends, even when its frame is destroyed
    // during a wait; otherwise no later check would run.
    struct Clear {
        ~Clear() { process().checking = false; }
    } clear;
    try {
        co_await check();
    } catch (...) {
        // A failed check ends in a log line only; the next tick of the repeating timer starts
        // afresh.
        debugLine(s("update check skipped"), std::current_exception());
    }
}

Task<void> AutoUpdater::check()
{
    const std::shared_ptr<net::HttpClient> client = newClient();
    const json::Json manifest = json::parse(co_await fetchText(client, hostUrl(s("/pro/latest.json"))));
    std::optional<qint64> remote;
    if (manifest.is_object()) {
        const json::Json* build = json::member(manifest, "build");
        // A "build" of another type is an error and gets logged, while an absent one gives no
        // remote build and ends the check quietly.
        if (build && !build->is_string())
            throw FormatError(s("the manifest's \"build\" is not text"));
        remote = AutoUpdatePlan::buildOf(build ? std::optional(json::toQString(*build)) : std::nullopt);
    }
    const std::optional<qint64> running = InstallFacts::runningBuild();
    // With build 15 running, a published 15 or 14 stops here and 16 goes on, so this path does not
    // go back to an older build.
    if (!remote || !running || *remote <= *running)
        co_return;
    const std::optional<QString> name = AutoUpdatePlan::installerIn(manifest);
    if (!name)
        co_return;

    const QString folder = updatesFolder();
    if (QFile::exists(pendingPath())) {
        // An unreadable record counts as none: the download replaces it.
        std::optional<json::Json> pending;
        try {
            pending = json::tryParse(readAll(pendingPath()));
        } catch (...) {
        }
        // The record is written only after a verified download, so this build need not be fetched
        // again, and _apply tests the file itself. A record for another build falls through and is
        // replaced.
        if (pending && json::intAt(*pending, "build") == remote) {
            ready().set(remote);
            co_return;
        }
    }
    if (!QDir().mkpath(folder))
        throw Error(s("cannot create ") + folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The small digest file comes first, so if it cannot be had the check ends before the large
    // download.
    const QString digestText = co_await fetchText(client, hostUrl(s("/pro/files/") + *name + s(".sha256")));
    const QString target = QDir(folder).filePath(*name);
    const QString digest = co_await _download(hostUrl(s("/pro/files/") + *name), target);
    // The record is written further down, so a mismatch never puts the new build on record.
    if (!AutoUpdatePlan::checksumMatches(digestText, digest)) {
        QFile::remove(target);
        debugLine(s("downloaded update did not match its checksum; discarded"));
        co_return;
    }
    // Installers of earlier builds would pile up otherwise. If the app stops before the new record
    // is written, the old one may name a removed file; _apply clears such a record.
    for (const QFileInfo& old : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (old.fileName() != *name && old.fileName().toLower().endsWith(s(".exe")))
            QFile::remove(old.filePath());
    }
    json::Json record = json::Json::object();
    record["build"] = *remote;
    record["path"] = json::fromQString(QDir::toNativeSeparators(target));
    record["sha256"] = json::fromQString(digest);
    // Written last among the files, because _apply takes its presence as the sign that a download
    // was completed.
    writeWhole(pendingPath(), QByteArray::fromStdString(json::write(record)));
    ready().set(remote);
}

Task<QString> AutoUpdater::_download(QUrl url, QString target)
{
    struct Transfer {
        QFile file;
        QCryptographicHash hash{QCryptographicHash::Sha256};
        QString error;
        bool opened = false;
    };
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // A redirect is not followed: it arrives as a status other than 200 and fails in begin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's own timeout is switched off in favour of the timer below, which first allows
    // kConnectTimeoutMs and then restarts with kStallTimeoutMs at each piece of data. A slow but
    // steady download is therefore not cut off.
    request.setTransferTimeout(0);
    QPointer<QNetworkReply> reply = manager->get(request);
    auto t = std::make_shared<Transfer>();
    // The bytes gather under another name, so a broken transfer leaves an earlier file at the
    // target untouched.
    t->file.setFileName(target + s(".part"));
    const auto fail = [t, reply](QString why) {
        // The first reason is kept, since the abort that follows gives the reply an error of its
        // own that would hide it. The abort also finishes the reply and so wakes the waiting
        // coroutine.
        if (t->error.isEmpty())
            t->error = std::move(why);
        if (reply)
            reply->abort();
    };
    // Opens the ".part" file once the status is known to be 200.
    const auto begin = [t, reply, fail, url]() -> bool {
        // Both the headers and the data lead here, and opening a second time would truncate what
        // is already written.
        if (t->opened)
            return true;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            fail(s("HTTP %1 from %2").arg(status).arg(url.toString()));
            return false;
        }
        if (!t->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(s("cannot write ") + t->file.fileName() + s(": ") + t->file.errorString());
            return false;
        }
        t->opened = true;
        return true;
    };
    const auto take = [t, reply, fail, begin] {
        if (!t->error.isEmpty() || !begin())
            return;
        const QByteArray chunk = reply->readAll();
        if (t->file.write(chunk) != chunk.size()) {
            fail(s("cannot write ") + t->file.fileName() + s(": ") + t->file.errorString());
            return;
        }
        // The digest grows with each written chunk, so the finished file need not be read back.
        t->hash.addData(chunk);
    };
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [fail, url] { fail(s("no data for 60 s from ") + url.host()); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer, [&timer, begin] {
        if (begin())
            timer.start(kStallTimeoutMs);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &timer, [&timer, take] {
        take();
        timer.start(kStallTimeoutMs);
    });
    timer.start(kConnectTimeoutMs);
    // Waiting for a finished signal that has already been sent would never end.
    if (!reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    timer.stop();
    // Declared after manager, so on every way out this guard schedules the reply's deletion before
    // the manager goes.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    // Collects bytes that no readyRead handed over, and through begin applies the status check to
    // a reply without a body as well.
    if (t->error.isEmpty() && reply->error() == QNetworkReply::NoError)
        take();
    if (t->error.isEmpty() && reply->error() != QNetworkReply::NoError)
        t->error = reply->errorString();
    // The file has to be closed before the rename: this flushes it, and Windows does not rename an
    // open file.
    if (t->opened)
        t->file.close();
    if (!t->error.isEmpty())
        throw net::NetworkError(net::NetworkError::Kind::failed, t->error);
    // QFile::rename does not overwrite, so a file of that name from an earlier download has to go
    // first.
    if (QFile::exists(target) && !QFile::remove(target))
        throw Error(s("cannot replace ") + target);
    if (!QFile::rename(t->file.fileName(), target))
        throw Error(s("cannot move the download to ") + target);
    co_return QString::fromLatin1(t->hash.result().toHex());
}

// Drops the record but not the installer. Without a record, a later check that finds a newer build
// downloads it again.
void AutoUpdater::_clear()
{
    ready().set(std::nullopt);
    if (QFile::exists(pendingPath()))
        QFile::remove(pendingPath());
}

Task<bool> AutoUpdater::_apply(bool asked)
{
    try {
        if (!_eligible() || !QFile::exists(pendingPath()))
            co_return false;
        const json::Json record = json::parse(readAll(pendingPath()));
        if (!record.is_object())
            co_return false;
        const std::optional<qint64> build = json::intAt(record, "build");
        const std::optional<QString> path = json::stringAt(record, "path");
        const std::optional<QString> sha = json::stringAt(record, "sha256");
        if (!build || !path || !sha)
            co_return false;
        const std::optional<qint64> running = InstallFacts::runningBuild();
        // This is where a completed update shows: once build 16 runs, the record for 16 has served
        // its purpose and is removed.
        if (!running || *running >= *build) {
            _clear();
            co_return false;
        }
        const QString file = QDir::fromNativeSeparators(*path);
        // The path was read from a file, so it is accepted only if it still leads to a regular
        // file inside the updates folder.
        if (!QFileInfo(file).isFile() || !liesIn(file, updatesFolder())) {
            _clear();
            co_return false;
        }
        // An installer is large: it is read and hashed away from the UI thread.
        const QString digest = co_await offThread([file] {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            QFile installer(file);
            if (!installer.open(QIODevice::ReadOnly) || !hash.addData(&installer))
                throw Error(s("cannot read ") + file);
            return QString::fromLatin1(hash.result().toHex());
        });
        // The file may have lain on disk since an earlier run, so it is compared again with the
        // digest recorded at download time.
        if (digest != sha->toLower()) {
            _clear();
            co_return false;
        }
        const std::optional<std::pair<qint64, DateTime>> last = readAttempt();
        const DateTime now = Clock::current().now();
        // A request by the user skips the waiting time. When it is too early for an unasked
        // attempt the record stays, so a later call can still use it.
        if (!asked && !AutoUpdatePlan::mayAttempt(last ? std::optional(last->second) : std::nullopt,
                                                  last ? std::optional(last->first) : std::nullopt, *build, now))
            co_return false;
        // Kept so that a failed start can put back exactly what was there, with the time of the
        // earlier attempt.
        const std::optional<QByteArray> earlier =
            QFile::exists(attemptPath()) ? std::optional(readAll(attemptPath())) : std::nullopt;
        json::Json attempt = json::Json::object();
        attempt["build"] = *build;
        attempt["at"] = json::fromQString(now.toLocal().toIso8601());
        // Written before the start, because the installer may close this app before anything later
        // is saved. If the old build comes up again, this entry holds back the next unasked
        // attempt.
        writeWhole(attemptPath(), QByteArray::fromStdString(json::write(attempt)));
        if (!desktop::PlatformProfile::current().start(QDir::toNativeSeparators(file), AutoUpdatePlan::installerSwitches())) {
            // A start that failed is no attempt: the next quit or start may try again.
            if (earlier)
                writeWhole(attemptPath(), *earlier);
            else
                QFile::remove(attemptPath());
            throw Error(s("the installer did not start"));
        }
        // True says only that the installer was started; its success is seen in a later run, by
        // the build comparison above.
        co_return true;
    } catch (...) {
        debugLine(s("update could not be applied"), std::current_exception());
        co_return false;
    }
}

} // namespace tavrin::state
