/*
 * Runs a sign-in form by e-mailed code or through the browser. User actions change a few flags,
 * and fill() then rebuilds all the rows from them, so each change of state must be followed by
 * fill(). The network steps are coroutines: send(), verify() and google() refuse to start while
 * m_busy is set, set it, and launch one that clears it on failure. A returned account goes to the
 * admit callback instead, and the form stays busy.
 */
#include "widgets/account/join_form.h"

#include "models/online/auth_input.h"
#include "platform/files/app_assets.h"
#include "platform/net/online_addresses.h"
#include "state/online/shared_account_gateway.h"
#include "widgets/common/open_link.h"

#include <QLineEdit>

namespace tavrin::widgets::account {

using state::AuthFailure;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

QImage appIcon()
{
    if (const auto bytes = files::readAppAsset(s("app_icons/default.png")))
        return QImage::fromData(*bytes);
    return {};
}

} // namespace

JoinForm::JoinForm(std::shared_ptr<state::SharedAccountGateway> gateway, std::function<FormHeader()> header,
                   Admit admit, QWidget* parent)
    : FormColumn(parent), m_gateway(std::move(gateway)), m_header(std::move(header)), m_admit(std::move(admit)),
      m_email(new QLineEdit(this)), m_code(new QLineEdit(this)), m_icon(appIcon())
{
    setObjectName(s("JoinForm"));
    m_email->setObjectName(s("JoinEmail"));
    m_email->setPlaceholderText(s("you@example.com"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    connect(m_email, &QLineEdit::returnPressed, this, [this] { send(); });
    m_code->setObjectName(s("JoinCode"));
    m_code->setPlaceholderText(s("123456"));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_code, &QLineEdit::textEdited, this, [this](const QString& text) { codeEdited(text); });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { verify(); });
    m_wait.setInterval(1000);
    connect(&m_wait, &QTimer::timeout, this, [this] { waitTick(); });
    // A browser return that failed before this form existed.
    if (m_gateway && m_gateway->hasReturnFailure()) {
        m_error = s("Google sign-in didn't finish. Try again.");
        m_gateway->clearReturnFailure();
    }
    fill();
}

JoinForm::Step JoinForm::step() const
{
    // The browser step outranks the code step, so m_codeSent needs no change while a browser
    // sign-in runs.
    if (m_inBrowser)
        return Step::browser;
    return m_codeSent ? Step::code : Step::first;
}

QString JoinForm::resendLabel() const
{
    return m_waitSeconds > 0 ? s("Send again in ") + QString::number(m_waitSeconds) : s("Send again");
}

void JoinForm::rebuild()
{
    // Fields are restyled after the base rebuild, because styleField() reads colors(), and the
    // rows are then filled again.
    FormColumn::rebuild();
    styleField(m_email, colors());
    styleField(m_code, colors());
    fill();
}

// Both line edits live as long as the form and are only shown or hidden by step. The hidden e-mail
// field therefore keeps its text, which the code step shows and which a resend or a code check
// reads again. The header callback runs on each fill, the first time from the constructor, so it
// must be callable by then.
void JoinForm::fill()
{
    QList<FormRow> rows;
    if (m_header)
        rows.append(m_header());
    rows.append(FormImage{m_icon, 56});
    const Step now = step();
    m_email->setVisible(now == Step::first);
    m_code->setVisible(now == Step::code);
    m_email->setEnabled(!m_busy);
    m_code->setEnabled(!m_busy);
    if (now == Step::browser) {
        rows.append(FormWaiting{s("Finish signing in in your browser, then come back here.")});
        FormButton again{s("Open it again"), ButtonKind::text, [this] {
                             if (m_gateway)
                                 m_gateway->reopenBrowser();
                         }};
        // Cancelling only tells the gateway. The form leaves the browser step when the awaited
        // sign-in in browsing() returns with a result.
        FormButton cancel{s("Cancel"), ButtonKind::text, [this] {
                              if (m_gateway)
                                  m_gateway->cancelBrowserSignIn();
                          }};
        rows.append(FormButtonPair{again, cancel});
    } else if (now == Step::code) {
        rows.append(FormText{s("Enter the six-digit code we sent to ") + m_email->text().trimmed() +
                             s(". Not there? Check your spam folder.")});
        rows.append(FormField{s("Code"), m_code});
        FormButton go{s("Continue"), ButtonKind::filled, [this] { verify(); }};
        go.enabled = m_codeText.size() == kCodeLength;
        go.busy = m_busy;
        rows.append(go);
        FormButton other{s("Use another email"), ButtonKind::text, [this] { otherEmail(); }};
        other.enabled = !m_busy;
        other.ink = Ink::secondary;
        FormButton resend{resendLabel(), ButtonKind::text, [this] { send(); }};
        // A resend needs both no request in flight and a finished countdown, which is why
        // waitTick() refills the rows each second.
        resend.enabled = !m_busy && m_waitSeconds == 0;
        rows.append(FormButtonPair{other, resend});
    } else {
        FormButton browser{s("Continue with Google"), ButtonKind::outlined, [this] { google(); }};
        browser.icon = ButtonIcon::googleMark;
        browser.enabled = !m_busy;
        rows.append(browser);
        rows.append(FormOr{});
        rows.append(FormField{s("Email"), m_email});
        FormButton join{s("Join"), ButtonKind::filled, [this] { send(); }};
        join.busy = m_busy;
        rows.append(join);
    }
    if (m_error)
        rows.append(FormText{*m_error, Ink::danger});
    FormButton privacy{s("Privacy"), ButtonKind::text, [this] {
                           openLink(this, net::OnlineAddresses::current().privacyPage);
                       }};
    privacy.ink = Ink::faint;
    privacy.centred = true;
    rows.append(privacy);
    setRows(std::move(rows));
}

void JoinForm::send()
{
    if (m_busy)
        return;
    if (!models::AuthInput::looksLikeEmail(m_email->text())) {
        m_error = s("That doesn't look like an email address.");
        fill();
        return;
    }
    m_busy = true;
    m_error.reset();
    fill();
    fireAndLog(s("sending a sign-in code"), sending(QPointer<JoinForm>(this), m_email->text()));
}

// Static, with a QPointer in place of this, because the form may be destroyed during the await.
// Self must be tested after each await before use, and the local shared pointer keeps the gateway
// alive until the call returns.
Task<void> JoinForm::sending(QPointer<JoinForm> self, QString email)
{
    const std::shared_ptr<state::SharedAccountGateway> gateway = self->m_gateway;
    const std::optional<AuthFailure> failure = co_await gateway->sendCode(email);
    if (!self)
        co_return;
    self->m_busy = false;
    // A code sent just before counts as sent: the form moves to the code step and starts the wait,
    // but still shows the failure's message. Other failures leave the step as it was.
    if (!failure || *failure == AuthFailure::codeJustSent) {
        self->m_codeSent = true;
        self->startWait();
    }
    self->m_error = failure ? std::optional(state::authFailureMessage(failure)) : std::nullopt;
    self->fill();
    if (self->m_codeSent)
        self->m_code->setFocus();
}

// Restarts the full count, so a resend begins again at 60 and the timer's first tick comes a whole
// second later.
void JoinForm::startWait()
{
    m_waitSeconds = kWaitSeconds;
    m_wait.stop();
    m_wait.start();
}

void JoinForm::waitTick()
{
    if (m_waitSeconds > 0)
        --m_waitSeconds;
    if (m_waitSeconds <= 0)
        m_wait.stop();
    fill();
}

void JoinForm::codeEdited(const QString& text)
{
    // Digits only, six at most, whether typed or pasted.
    QString digits;
    // For example, a pasted "12 34-567" becomes "123456": the space and dash are skipped and the
    // seventh digit is dropped.
    for (const QChar ch : text)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9') && digits.size() < kCodeLength)
            digits.append(ch);
    if (digits != text) {
        const int cursor = int(std::min<qsizetype>(m_code->cursorPosition(), digits.size()));
        // setText() doesn't emit textEdited, so this rewrite can't re-enter the handler. It does
        // move the cursor to the end, hence the position saved beforehand and limited to the new
        // length.
        m_code->setText(digits);
        m_code->setCursorPosition(cursor);
    }
    // An edit that leaves the digits unchanged, such as a typed letter, stops here and so doesn't
    // submit a complete code again.
    if (digits == m_codeText)
        return;
    m_codeText = digits;
    fill();
    if (m_codeText.size() == kCodeLength)
        verify();
}

void JoinForm::verify()
{
    // The Return key gets here without the button's enabled state, so the length is checked again.
    if (m_busy || m_codeText.trimmed().size() != kCodeLength)
        return;
    m_busy = true;
    m_error.reset();
    fill();
    fireAndLog(s("checking a sign-in code"), verifying(QPointer<JoinForm>(this), m_email->text(), m_codeText));
}

Task<void> JoinForm::verifying(QPointer<JoinForm> self, QString email, QString code)
{
    const std::shared_ptr<state::SharedAccountGateway> gateway = self->m_gateway;
    const state::AuthResult result = co_await gateway->verifyCode(email, code);
    if (!self)
        co_return;
    if (co_await handOver(self, result))
        co_return;
    self->m_busy = false;
    self->m_error = state::authFailureMessage(result.failure().value_or(AuthFailure::unknown));
    self->m_code->clear();
    // clear() on the field doesn't emit textEdited, so the copy is emptied by hand. Otherwise
    // entering the same six digits at once would look unchanged in codeEdited().
    self->m_codeText.clear();
    self->fill();
    self->m_code->setFocus();
}

// True tells the caller to return without touching self, which may be gone after the admit step.
// False means no account came back, and the caller resets its flags and shows the error.
Task<bool> JoinForm::handOver(QPointer<JoinForm> self, state::AuthResult result)
{
    if (!result.account())
        co_return false;
    // Busy until the gate goes away with this form.
    const Admit admit = self->m_admit;
    if (admit)
        co_await admit();
    co_return true;
}

void JoinForm::google()
{
    if (m_busy)
        return;
    m_busy = true;
    m_inBrowser = true;
    m_error.reset();
    fill();
    fireAndLog(s("signing in through the browser"), browsing(QPointer<JoinForm>(this)));
}

Task<void> JoinForm::browsing(QPointer<JoinForm> self)
{
    const std::shared_ptr<state::SharedAccountGateway> gateway = self->m_gateway;
    const state::AuthResult result = co_await gateway->signInWithGoogle();
    if (!self)
        co_return;
    if (co_await handOver(self, result))
        co_return;
    self->m_busy = false;
    self->m_inBrowser = false;
    const AuthFailure failure = result.failure().value_or(AuthFailure::unknown);
    // Cancelling is the user's own choice, so it returns to the earlier step without an error.
    if (failure == AuthFailure::cancelled)
        self->m_error.reset();
    else if (failure == AuthFailure::offline)
        self->m_error = s("Couldn't reach your browser or the sign-in service. Try again.");
    else
        self->m_error = s("Google sign-in didn't finish. Try again.");
    self->fill();
}

// Goes back to the first step with the old address still in its field, ready to be corrected.
void JoinForm::otherEmail()
{
    m_wait.stop();
    m_codeSent = false;
    m_error.reset();
    m_code->clear();
    m_codeText.clear();
    fill();
}

} // namespace tavrin::widgets::account
