/*
 * Draws a scrim with a card on it, runs the sign-in steps behind the card's buttons, and has a
 * host widget create and remove that overlay as the sign-in requirement changes. A step such as
 * submit() checks its input, sets m_busy, redraws through fill() and starts a static coroutine,
 * which holds the gate by QPointer and asks gone() after waiting on the service. Successful steps
 * meet in admitting(), which stores the account and then clears the sign-in request. The host
 * watches the requirement and retires the gate once it is no longer needed.
 */
#include "widgets/account/sign_in_gate.h"

#include "models/online/auth_input.h"
#include "platform/net/online_addresses.h"
#include "state/online/account_providers.h"
#include "state/online/shared_account_gateway.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "theme/app_colors.h"
#include "widgets/account/join_form.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>

#include <cmath>

namespace tavrin::widgets::account {

using state::AuthFailure;
using state::SignInOrCreateOutcome;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kCardPadding = 24;
constexpr double kCardRadius = 18;
constexpr Glyph kVisibility = Glyph(0xe8f4);
constexpr Glyph kVisibilityOff = Glyph(0xe8f5);

// Google sign-in beside the password form only when its client is set up.
bool googleOffered() { return !net::OnlineAddresses::current().googleClientId.trimmed().isEmpty(); }

QIcon glyphIcon(Glyph glyph, quint32 ink)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, QRectF(4, 4, 32, 32), glyph, theme::color(ink));
    p.end();
    return QIcon(pixmap);
}

// The card: the raised surface with a thin border around the form.
class CardFrame : public QWidget {
    Q_OBJECT

public:
    CardFrame(FormColumn* form, QWidget* parent) : QWidget(parent), m_form(form)
    {
        form->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // With a card 400 wide the form gets 352, and 48 is added to the height it asks for. A
        // card narrower than 48 asks about a width of 0.
        return m_form->heightForWidth(std::max(0, width - int(2 * kCardPadding))) + int(2 * kCardPadding);
    }
    QSize sizeHint() const override { return {SignInGate::kMaxCardWidth, heightForWidth(width())}; }
    void setColors(const theme::TavrixColors& c)
    {
        m_colors = c;
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_form->setGeometry(QRect(int(kCardPadding), int(kCardPadding), std::max(0, width() - int(2 * kCardPadding)),
                                  std::max(0, height() - int(2 * kCardPadding))));
    }
    bool event(QEvent* event) override
    {
        // The form sits here without a layout, so a change in its size arrives as a LayoutRequest,
        // and updateGeometry() passes it up to whatever holds the card.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::color(m_colors.border), 1));
        p.setBrush(theme::color(m_colors.surfaceRaised));
        // Half a pixel in, the 1-pixel border lies wholly within the widget instead of being cut
        // at its edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    }

private:
    FormColumn* m_form;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

} // namespace

// ---- the gate ----

bool SignInGate::gone(const QPointer<SignInGate>& gate) { return !gate || gate->m_retired; }

// The gate is deleted later, so the flag makes gone() true for coroutines that resume before then,
// and the stopped timer starts no new check.
void SignInGate::retire()
{
    m_retired = true;
    m_poll.stop();
}

// Builds one of two forms by the kind of gateway. With the join form m_email, m_password and m_eye
// stay null, so code that touches them must first rule that out.
SignInGate::SignInGate(QWidget* parent) : ConsumerWidget(parent), m_colors(theme::TavrixColors::dark())
{
    setObjectName(s("SignInGate"));
    // The scrim takes every press; nothing beneath sees the pointer.
    setAttribute(Qt::WA_NoMousePropagation);
    m_gateway = read(state::authGatewayProvider);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { checkVerified(); });

    if (auto shared = std::dynamic_pointer_cast<state::SharedAccountGateway>(m_gateway)) {
        // The task made from the callback below can still be waiting when the gate is deleted, so
        // it holds a guarded pointer instead of this.
        QPointer<SignInGate> self(this);
        m_form = new JoinForm(
            shared, [this] { return header(s("Join Tavrin")); },
            [self]() -> Task<void> { return admitting(self); }, nullptr);
    } else {
        m_form = new FormColumn(nullptr);
        m_email = new QLineEdit(m_form);
        m_email->setObjectName(s("GateEmail"));
        m_email->setPlaceholderText(s("you@example.com"));
        m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        connect(m_email, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
        m_password = new QLineEdit(m_form);
        m_password->setObjectName(s("GatePassword"));
        m_password->setPlaceholderText(s("8+ characters"));
        m_eye = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
        connect(m_eye, &QAction::triggered, this, [this] {
            m_hidden = !m_hidden;
            applyEye();
        });
        connect(m_password, &QLineEdit::returnPressed, this, [this] { submit(); });
        applyEye();
    }
    // No parent is needed here: CardFrame takes the form, and setWidget() hands the frame to the
    // scroll area, which then owns it.
    m_frame = new CardFrame(m_form, nullptr);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_frame);
    m_frame->installEventFilter(this);
    // Needs m_frame and m_scroll, because fill() ends in place().
    fill();
    if (m_email)
        m_email->setFocus();
}

JoinForm* SignInGate::joinForm() const { return qobject_cast<JoinForm*>(m_form); }

// The visible part of the card, smaller than the whole when it scrolls. The scrim presses and the
// shadow go by this.
QRect SignInGate::cardRect() const { return m_scroll->geometry(); }

FormHeader SignInGate::header(const QString& title)
{
    // m_busy is read at the moment of the call, so the header follows it only when the rows are
    // built again.
    return FormHeader{title, !m_busy, [this] { close(); }};
}

void SignInGate::applyEye()
{
    if (!m_password)
        return;
    m_password->setEchoMode(m_hidden ? QLineEdit::Password : QLineEdit::Normal);
    // Hidden or not, nothing offers to complete or correct a password.
    m_password->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData |
                                    (m_hidden ? Qt::ImhHiddenText : Qt::ImhNone));
    m_eye->setIcon(glyphIcon(m_hidden ? kVisibility : kVisibilityOff, m_colors.textMuted));
    m_eye->setToolTip(m_hidden ? s("Show password") : s("Hide password"));
}

void SignInGate::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    static_cast<CardFrame*>(m_frame)->setColors(m_colors);
    if (m_email) {
        FormColumn::styleField(m_email, m_colors);
        FormColumn::styleField(m_password, m_colors);
        applyEye();
    }
    fill();
    update();
}

// Turns the state flags and messages into rows. A change to m_busy, m_awaiting, m_error or
// m_notice does not show until this is called.
void SignInGate::fill()
{
    if (auto* join = joinForm()) {
        join->refresh();
        place();
        return;
    }
    QList<FormRow> rows;
    // The two fields outlive the rows, so typed text survives a redraw, and the waiting view can
    // still name the address from the hidden e-mail field.
    m_email->setVisible(!m_awaiting);
    m_password->setVisible(!m_awaiting);
    m_email->setEnabled(!m_busy);
    m_password->setEnabled(!m_busy);
    if (m_awaiting) {
        rows.append(header(s("Verify your email")));
        rows.append(FormText{s("We sent a verification link to ") + m_email->text().trimmed() +
                                 s(". Click the link in your inbox to finish signing in."),
                             Ink::secondary});
        if (m_notice)
            rows.append(FormText{*m_notice, Ink::highlight});
        FormButton verified{s("I verified my email"), ButtonKind::filled, [this] { checkVerified(); }};
        verified.enabled = !m_busy;
        rows.append(verified);
        FormButton resend{s("Resend verification email"), ButtonKind::text, [this] { resendVerification(); }};
        resend.enabled = !m_busy;
        rows.append(resend);
    } else {
        rows.append(header(s("Sign in to Tavrin")));
        rows.append(FormText{s("With an account your tasks are kept on every device. Pictures and files stay on this "
                               "one."),
                             Ink::secondary});
        rows.append(FormField{s("Email"), m_email});
        rows.append(FormField{s("Password"), m_password});
        FormButton forgot{s("Forgot password?"), ButtonKind::text, [this] { resetPassword(); }};
        forgot.enabled = !m_busy;
        forgot.alignRight = true;
        forgot.ink = Ink::secondary;
        rows.append(forgot);
        if (m_error)
            rows.append(FormText{*m_error, Ink::danger});
        if (m_notice)
            rows.append(FormText{*m_notice, Ink::highlight});
        FormButton go{s("Continue with email"), ButtonKind::filled, [this] { submit(); }};
        go.busy = m_busy;
        rows.append(go);
        if (googleOffered()) {
            FormButton google{s("Continue with Google"), ButtonKind::outlined, [this] { signInWithGoogle(); }};
            google.icon = ButtonIcon::login;
            google.enabled = !m_busy;
            rows.append(google);
        }
    }
    m_form->setRows(std::move(rows));
    place();
}

// Starting a step wipes the last one's messages; ending it leaves them alone, so a step can set
// its own. Redrawing is left to the caller.
void SignInGate::setBusy(bool busy)
{
    m_busy = busy;
    if (busy) {
        m_error.reset();
        m_notice.reset();
    }
}

void SignInGate::submit()
{
    if (m_busy || !m_email)
        return;
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    if (!models::AuthInput::looksLikeEmail(email)) {
        m_error = s("Enter a valid email address.");
        m_notice.reset();
        fill();
        m_email->setFocus();
        return;
    }
    // The length is in UTF-16 units: 7 letters are refused here and 8 go on to the service.
    if (password.isEmpty() || password.size() < 8) {
        m_error = password.isEmpty() ? s("Enter your password.") : s("Password must be at least 8 characters.");
        m_notice.reset();
        fill();
        m_password->setFocus();
        return;
    }
    // Busy is set before the start, so a second Return stops at the check above while the first is
    // under way.
    setBusy(true);
    fill();
    fireAndLog(s("signing in"), submitting(QPointer<SignInGate>(this), email, password));
}

// A static coroutine with its arguments by value: it can outlive both submit() and the gate, so
// self must pass gone() after a co_await before it is used again.
Task<void> SignInGate::submitting(QPointer<SignInGate> self, QString email, QString password)
{
    // A share of its own keeps the gateway alive should the gate go during the wait.
    const std::shared_ptr<state::AuthGateway> gateway = self->m_gateway;
    const state::SignInOrCreateResult result = co_await state::signInOrCreate(gateway, email, std::move(password));
    if (gone(self))
        co_return;
    // Cleared whatever the outcome, so after a wrong password it has to be typed again; the
    // address stays.
    self->m_password->clear();
    self->setBusy(false);
    const auto* failure = std::get_if<AuthFailure>(&result.value);
    switch (result.outcome) {
    case SignInOrCreateOutcome::created:
        // The flag sends afterCredential() to the waiting view unless the address is already
        // confirmed.
        self->m_needsVerification = true;
        (void)co_await gateway->sendVerificationEmail();
        if (gone(self))
            co_return;
        co_await afterCredential(self);
        co_return;
    case SignInOrCreateOutcome::signedIn:
        // An existing account is let in without the confirmation step, even if its address is
        // unconfirmed.
        self->m_needsVerification = false;
        co_await afterCredential(self);
        co_return;
    case SignInOrCreateOutcome::wrongPassword:
        self->m_error = s("Incorrect password for ") + email + s(".");
        self->fill();
        self->m_password->setFocus();
        co_return;
    case SignInOrCreateOutcome::failed:
        if (failure && *failure == AuthFailure::notConfigured) {
            // Accounts are off for this build: the gate goes without a word.
            ProviderContainer& c = self->container();
            c.read(state::loginWaivedProvider.notifier()).set(true);
            // Clearing the request can make the host take the gate down, so nothing touches self
            // afterwards.
            c.read(state::signInRequestedProvider.notifier()).set(false);
            co_return;
        }
        self->m_error = state::authFailureMessage(failure ? std::optional(*failure) : std::nullopt);
        self->fill();
        co_return;
    }
}

// The fork once the service has accepted the user: a new account with an unconfirmed address waits
// and polls, the rest go straight to admitting().
Task<void> SignInGate::afterCredential(QPointer<SignInGate> self)
{
    if (gone(self))
        co_return;
    if (self->m_needsVerification && !self->m_gateway->emailVerified()) {
        self->m_awaiting = true;
        self->m_error.reset();
        self->m_notice.reset();
        self->m_poll.stop();
        self->m_poll.start();
        self->fill();
        co_return;
    }
    self->fill();
    co_await admitting(self);
}

// Run by both the timer and the button. A tick that falls while a resend is under way is skipped,
// and a later one asks again.
void SignInGate::checkVerified()
{
    if (!m_awaiting || m_busy)
        return;
    fireAndLog(s("checking the e-mail confirmation"), checking(QPointer<SignInGate>(this)));
}

Task<void> SignInGate::checking(QPointer<SignInGate> self)
{
    const std::shared_ptr<state::AuthGateway> gateway = self->m_gateway;
    const bool verified = co_await gateway->refreshEmailVerified();
    // An unconfirmed address ends this check quietly; the timer keeps running and asks again.
    if (gone(self) || !self->m_awaiting || !verified)
        co_return;
    self->m_poll.stop();
    co_await admitting(self);
}

void SignInGate::resendVerification()
{
    if (m_busy)
        return;
    setBusy(true);
    fill();
    fireAndLog(s("sending the confirmation e-mail again"), resending(QPointer<SignInGate>(this)));
}

Task<void> SignInGate::resending(QPointer<SignInGate> self)
{
    const std::shared_ptr<state::AuthGateway> gateway = self->m_gateway;
    (void)co_await gateway->sendVerificationEmail();
    if (gone(self))
        co_return;
    self->setBusy(false);
    self->m_notice = s("Verification email sent again. Check your inbox and spam.");
    self->fill();
}

void SignInGate::resetPassword()
{
    if (m_busy || !m_email)
        return;
    const QString email = m_email->text().trimmed();
    if (!models::AuthInput::looksLikeEmail(email)) {
        m_error = s("Enter your email address first to reset your password.");
        m_notice.reset();
        fill();
        m_email->setFocus();
        return;
    }
    setBusy(true);
    fill();
    fireAndLog(s("asking for a password reset"), resetting(QPointer<SignInGate>(this), email));
}

Task<void> SignInGate::resetting(QPointer<SignInGate> self, QString email)
{
    const std::shared_ptr<state::AuthGateway> gateway = self->m_gateway;
    const std::optional<AuthFailure> failure = co_await gateway->sendPasswordReset(email);
    if (gone(self))
        co_return;
    self->setBusy(false);
    // Never says whether an account exists for the address.
    if (failure)
        self->m_error = state::authFailureMessage(failure);
    else
        self->m_notice = s("If an account exists for ") + email + s(", a password reset link is on its way.");
    self->fill();
}

void SignInGate::signInWithGoogle()
{
    if (m_busy)
        return;
    setBusy(true);
    fill();
    fireAndLog(s("signing in with Google"), googling(QPointer<SignInGate>(this)));
}

Task<void> SignInGate::googling(QPointer<SignInGate> self)
{
    const std::shared_ptr<state::AuthGateway> gateway = self->m_gateway;
    const state::AuthResult result = co_await gateway->signInWithGoogle();
    if (gone(self))
        co_return;
    self->setBusy(false);
    // No account means the attempt did not succeed. A cancelled one gives the form back without a
    // message, and a failure left unnamed counts as unknown.
    if (!result.account()) {
        const AuthFailure failure = result.failure().value_or(AuthFailure::unknown);
        if (failure != AuthFailure::cancelled)
            self->m_error = state::authFailureMessage(failure);
        self->fill();
        co_return;
    }
    // A flag left by an earlier sign-up would otherwise send this account to the e-mail waiting
    // view.
    self->m_needsVerification = false;
    co_await afterCredential(self);
}

Task<void> SignInGate::admit() { return admitting(QPointer<SignInGate>(this)); }

// The way in shared by the password, Google, confirmation and join paths. It asks the gateway who
// is signed in, so the callers pass no account.
Task<void> SignInGate::admitting(QPointer<SignInGate> self)
{
    if (gone(self))
        co_return;
    const state::AuthState now = self->m_gateway->current();
    if (!now.isSignedIn() || !now.account)
        co_return;
    const std::shared_ptr<state::TaskRepository> repo = self->read(state::taskRepositoryProvider);
    // Stored before the request is withdrawn, since the withdrawal can take the gate down. If
    // storing throws, the request stays set.
    co_await repo->setAccount(*now.account);
    if (gone(self))
        co_return;
    self->container().read(state::signInRequestedProvider.notifier()).set(false);
}

// Withdraws the request and leaves the removal to the host, which acts once the requirement is no
// longer `required`.
void SignInGate::close()
{
    if (m_busy)
        return;
    m_poll.stop();
    container().read(state::signInRequestedProvider.notifier()).set(false);
}

// Centres the card with a margin of at least 24. In a window of 1000 by 700 a card 500 high is 400
// wide and sits at (300, 100); one 900 high is cut to 652 and scrolls. A window smaller than 48
// gives a size of 0 instead of a negative one.
void SignInGate::place()
{
    const int margin = 24;
    const int w = std::max(0, std::min(kMaxCardWidth, width() - 2 * margin));
    const int h = std::max(0, std::min(m_frame->heightForWidth(w), height() - 2 * margin));
    m_scroll->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void SignInGate::resizeEvent(QResizeEvent*) { place(); }

// The filter runs before the frame itself handles the event, so placing is queued until
// afterwards. The event is passed on, not swallowed.
bool SignInGate::eventFilter(QObject* watched, QEvent* event)
{
    // The card grew or shrank with its step.
    if (watched == m_frame && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    return ConsumerWidget::eventFilter(watched, event);
}

void SignInGate::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * kScrimOpacity))));
    // The card's shadow, so it stands above the scrim.
    const QRectF card = QRectF(cardRect()).adjusted(-2, 0, 2, 8);
    // Six faint layers overlap, darkest next to the card. The last one reaches 12 beyond its
    // sides, 5 above and 18 below, with corners of radius 28.
    for (int i = 0; i < 6; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(card.adjusted(-i * 2, -i, i * 2, i * 2), kCardRadius + i * 2, kCardRadius + i * 2);
    }
}

void SignInGate::mousePressEvent(QMouseEvent* event)
{
    m_scrimPressed = !cardRect().contains(event->position().toPoint());
    event->accept();
}

void SignInGate::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Closing takes a press and a release both on the scrim, so a drag that starts or ends on the
    // card leaves the gate open. The exchange also clears the flag for the next press.
    if (std::exchange(m_scrimPressed, false) && !cardRect().contains(event->position().toPoint()))
        close();
}

// ---- the host ----

SignInGateHost::SignInGateHost(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(s("SignInGateHost"));
    hide();
}

// Runs again when the requirement or the colours change; the checks on m_gate keep a colour change
// from building a second gate or losing what was typed.
void SignInGateHost::rebuild()
{
    const state::LoginRequirement requirement = watch(state::loginRequirementProvider);
    m_background = watch(theme::appColorsProvider).background;
    m_blank = requirement == state::LoginRequirement::unknown;
    const bool gateUp = requirement == state::LoginRequirement::required;
    if (gateUp && !m_gate) {
        m_gate = new SignInGate(this);
        m_gate->setGeometry(rect());
        m_gate->show();
        m_gate->rebuildNow();
    } else if (!gateUp && m_gate) {
        // Later: this may run inside one of the gate's own steps.
        SignInGate* gone = m_gate;
        // Cleared first, so if the requirement returns before the deletion, a new gate is built
        // with empty fields.
        m_gate = nullptr;
        gone->retire();
        gone->hide();
        gone->deleteLater();
    }
    setVisible(gateUp || m_blank);
    if (isVisible())
        raise();
    update();
}

void SignInGateHost::resizeEvent(QResizeEvent*)
{
    if (m_gate)
        m_gate->setGeometry(rect());
}

void SignInGateHost::paintEvent(QPaintEvent*)
{
    // With the gate up nothing is painted here, so its scrim dims the home screen beneath.
    if (!m_blank)
        return;
    QPainter p(this);
    p.fillRect(rect(), theme::color(m_background));
}

} // namespace tavrin::widgets::account

#include "sign_in_gate.moc"
