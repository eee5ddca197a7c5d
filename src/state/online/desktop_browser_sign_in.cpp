/*
 * Signs in through the system browser, with a loopback listener on this machine catching the
 * browser's return. run() starts listening first, because the page is built with the listener's
 * port, then optionally checks the service, opens the page and awaits a future. The listener, the
 * timer, the check and cancel() all report through Run::settle, where the first result wins. A
 * return counts only when it carries the random state made for that run.
 */
#include "state/online/desktop_browser_sign_in.h"

#include "platform/base/debug_log.h"
#include "platform/desktop/platform_profile.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QRandomGenerator>
#include <QTimer>

namespace tavrin::state {

// State of one attempt. It owns the listener and the timer, so their callbacks hold it weakly; a
// strong reference would form a cycle and keep the attempt alive.
struct DesktopBrowserSignIn::Run {
    QPromise<BrowserReturn> promise;
    QFuture<BrowserReturn> future;
    bool settled = false;
    std::unique_ptr<net::LoopbackHttpServer> listener;
    // None until the page is about to open, which is why reopen() does nothing before then.
    std::optional<QString> page;
    std::unique_ptr<QTimer> timer;

    // Ends the wait once. A valid return arriving after the timeout finds settled already true and
    // is dropped, as is a cancel after success.
    void settle(BrowserReturn result)
    {
        if (settled)
            return;
        settled = true;
        if (timer)
            timer->stop();
        promise.addResult(std::move(result));
        promise.finish();
    }
};

// Opens the page and starts the wait for the browser's return.
void DesktopBrowserSignIn::openAndWait(const std::shared_ptr<Run>& run, const PageBuilder& pageBuilder,
                                       const QString& state, int timeoutMs)
{
    // The listener must already be listening here, as its port becomes part of the page's address.
    run->page = pageBuilder(run->listener->port(), state);
    if (!desktop::PlatformProfile::current().openInBrowser(*run->page)) {
        run->settle(BrowserReturn{BrowserSignInFailure::unreachable});
        return;
    }
    run->timer = std::make_unique<QTimer>();
    run->timer->setSingleShot(true);
    std::weak_ptr<Run> weak = run;
    QObject::connect(run->timer.get(), &QTimer::timeout, [weak] {
        if (auto self = weak.lock())
            self->settle(BrowserReturn{BrowserSignInFailure::timedOut});
    });
    run->timer->start(timeoutMs);
}

// The check runs beside the run's wait, so that a cancel ends the run at
// once; its answer counts only while the run is still waiting.
Task<void> DesktopBrowserSignIn::checkThenOpen(std::weak_ptr<Run> weak, Reachable reachable, PageBuilder pageBuilder,
                                                QString state, int timeoutMs)
{
    // Stays false when the check throws, so an exception counts as an unreachable service.
    bool answers = false;
    try {
        answers = co_await reachable();
    } catch (...) {
        debugLine(QStringLiteral("checking the sign-in service"), std::current_exception());
    }
    // A cancel may have ended the run during the check; opening the browser then would show a page
    // nobody is waiting for.
    const auto run = weak.lock();
    if (!run || run->settled)
        co_return;
    if (!answers) {
        run->settle(BrowserReturn{BrowserSignInFailure::unreachable});
        co_return;
    }
    openAndWait(run, pageBuilder, state, timeoutMs);
}

DesktopBrowserSignIn::DesktopBrowserSignIn(int timeoutMs) : m_timeoutMs(timeoutMs) {}

DesktopBrowserSignIn::~DesktopBrowserSignIn() { cancel(); }

// 32 hex digits of 4 bits each give 128 random bits, drawn from the system generator.
QString DesktopBrowserSignIn::newState()
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(32);
    for (int i = 0; i < 32; ++i)
        out.append(QChar::fromLatin1(digits[QRandomGenerator::system()->bounded(16)]));
    return out;
}

// None means the request is not this run's return: it gets a 404 and the wait goes on. A failure
// is answered only once the state matches, and that ends the run. A request for /favicon.ico is
// therefore ignored, while error=x with the right state gives refused.
std::optional<BrowserReturn> DesktopBrowserSignIn::judge(const net::LoopbackRequest& request, quint16 port,
                                                         const QString& state)
{
    if (request.host != QLatin1String("127.0.0.1") || request.port != int(port))
        return std::nullopt;
    if (!request.path.isEmpty() && request.path != QLatin1String("/"))
        return std::nullopt;
    const bool hasCode = request.query.hasQueryItem(QStringLiteral("code"));
    if (!hasCode && !request.query.hasQueryItem(QStringLiteral("error")))
        return std::nullopt;
    const QString given = request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // Equal lengths are also what keeps given[i] in range in the loop below.
    if (given.size() != state.size())
        return std::nullopt;
    // Every character is compared, so the time says nothing about where they differ.
    char16_t diff = 0;
    // Differences are OR-ed together and never cleared: 'a' against 'b' gives 0x61 ^ 0x62 = 0x03,
    // so diff stays nonzero whatever follows.
    for (qsizetype i = 0; i < state.size(); ++i)
        diff |= char16_t(given[i].unicode() ^ state[i].unicode());
    if (diff != 0)
        return std::nullopt;
    // Reached only with error present. When both are given, the code decides.
    if (!hasCode)
        return BrowserReturn{BrowserSignInFailure::refused};
    const QString code = request.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty() || code.size() > kMaxCodeLength)
        return BrowserReturn{BrowserSignInFailure::refused};
    return BrowserReturn{code};
}

QByteArray DesktopBrowserSignIn::closingPage(bool signedIn)
{
    // Both lines are fixed texts chosen by the flag; nothing from the request is put into the
    // page.
    const char* headline = signedIn ? "You are signed in." : "That did not finish.";
    const char* second = signedIn ? "Go back to Tavrin. You can close this tab."
                                  : "Go back to Tavrin and try again. You can close this tab.";
    return QByteArray("<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavrin</title>"
                      "<style>body{background:#141118;color:#faf7f2;font-family:sans-serif;display:flex;"
                      "flex-direction:column;align-items:center;justify-content:center;height:100vh;margin:0}"
                      "p{opacity:.7}</style></head><body><h1>")
        + headline + "</h1><p>" + second + "</p></body></html>";
}

quint16 DesktopBrowserSignIn::listeningPort() const
{
    return m_run && m_run->listener ? m_run->listener->port() : 0;
}

// Only settles the run; run() itself closes the listener and clears m_run when it resumes.
void DesktopBrowserSignIn::cancel()
{
    if (m_run)
        m_run->settle(BrowserReturn{BrowserSignInFailure::cancelled});
}

// The timer is not restarted, so opening the page again does not lengthen the wait.
void DesktopBrowserSignIn::reopen()
{
    if (m_run && m_run->page)
        desktop::PlatformProfile::current().openInBrowser(*m_run->page);
}

Task<BrowserReturn> DesktopBrowserSignIn::run(PageBuilder pageBuilder, Reachable reachable)
{
    // A second call ends the first, whose caller gets cancelled, so one attempt at a time is
    // current.
    cancel();
    auto run = std::make_shared<Run>();
    run->future = run->promise.future();
    run->promise.start();
    const QString state = newState();
    std::weak_ptr<Run> weak = run;
    run->listener = std::make_unique<net::LoopbackHttpServer>([weak, state](const net::LoopbackRequest& request) {
        auto self = weak.lock();
        // Read when a request comes in, since this handler is made before listen() has settled the
        // port.
        const quint16 port = self && self->listener ? self->listener->port() : 0;
        const std::optional<BrowserReturn> answer = judge(request, port, state);
        if (!answer)
            return net::LoopbackReply{404, {}, {}, {}};
        net::LoopbackReply reply{200, "text/html; charset=utf-8", {{"cache-control", "no-store"}},
                                 closingPage(answer->code() != nullptr)};
        // A repeated return, such as a reloaded tab, gets the page again but cannot change the
        // result.
        if (self)
            self->settle(*answer);
        return reply;
    });
    if (!run->listener->listen())
        co_return BrowserReturn{BrowserSignInFailure::unreachable};
    run->listener->setOnError([weak](const QString&) {
        if (auto self = weak.lock())
            self->settle(BrowserReturn{BrowserSignInFailure::unreachable});
    });
    // Set only after listening succeeded, and before the page opens, so cancel(), reopen() and
    // listeningPort() reach this run from here on.
    m_run = run;

    if (reachable)
        fireAndLog(QStringLiteral("starting the browser sign-in"),
                   checkThenOpen(weak, std::move(reachable), std::move(pageBuilder), state, m_timeoutMs));
    else
        openAndWait(run, pageBuilder, state, m_timeoutMs);
    // If the browser failed to open, the future is already finished and the wait ends with that
    // result. The local run pointer keeps the attempt alive meanwhile.
    QFuture<BrowserReturn> future = run->future;
    co_await future;
    if (run->timer)
        run->timer->stop();
    const BrowserReturn result = future.result();

    run->listener->close();
    // A newer call may have put its own run here during the wait; that one must stay.
    if (m_run == run)
        m_run.reset();
    co_return result;
}

} // namespace tavrin::state
