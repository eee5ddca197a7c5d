/*
 * Builds the account rows of the settings panel and runs what their buttons start. The rows are
 * filled from providers that the card watches, so a changed account, session or backup state leads
 * to a refill. Each button goes through a small method that hands a static coroutine to
 * fireAndLog. These coroutines hold the card only through a QPointer and test it after a wait,
 * because the card can be destroyed while a dialog or request is out. Account changes go to the
 * gateway first and to the repository's stored account after it. The deletion dialog supplies the
 * answer that the deletion coroutine acts on.
 */
#include "widgets/settings/account_card.h"

#include "models/time/formatting.h"
#include "platform/reactive/provider_scope.h"
#include "state/online/account_deletion.h"
#include "state/online/account_providers.h"
#include "state/online/cloud_sync_driver.h"
#include "state/online/shared_account_gateway.h"
#include "state/online/web_api.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/task_streams.h"
#include "theme/app_colors.h"
#include "widgets/account/account_dialogs.h"
#include "widgets/account/log_in_button.h"
#include "widgets/common/snack_bar.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/theme/icon_font.h"
#include "widgets/views/trash_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin::widgets::settings {

using account::ButtonKind;
using account::FormButton;
using account::FormRow;
using account::FormText;
using account::Ink;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The session this device holds, if the gateway holds one.
bool liveSession(const state::AuthGateway& gateway) { return gateway.current().isSignedIn(); }

// Finishes at once. It fills the one step of AccountDeletion::run for which this card has no work.
Task<void> noStep() { co_return; }

// Runs once the service has deleted the account: only then does anything
// on this device go.
Task<void> cleanUpLocally(std::shared_ptr<state::AuthGateway> gateway, std::shared_ptr<state::TaskRepository> repo,
                          bool erase)
{
    // Gateway and repository come in by value, so the coroutine's own frame keeps them alive
    // across the waits even when the card is gone.
    co_await gateway->signOut();
    // Only the wipe depends on the tick. Without it the tasks stay, but the stored account is
    // still cleared below.
    if (erase)
        co_await repo->wipeAllData();
    co_await repo->setAccount(std::nullopt);
}

// Waits for a dialog opened over the card; Rejected when it went unanswered.
Task<int> answerOf(QPointer<QDialog> dialog)
{
    // open() returns at once and blocks only the parent window. The waiting happens in the
    // co_await, so no nested event loop runs as it would with exec().
    dialog->open();
    co_return co_await views::DialogAnswer(dialog.data());
}

// The box of "Also erase everything on this device", painted, box first.
class CheckRow : public QWidget {
    Q_OBJECT

public:
    // A click does not change the row by itself: it only calls onToggle, and the owner answers
    // with setChecked. In the deletion dialog a click on a ticked row runs setErase(false), which
    // stores the flag and then unticks the box.
    CheckRow(QString text, const theme::TavrixColors& colors, std::function<void()> onToggle, QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_colors(colors), m_onToggle(std::move(onToggle))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(30);
    }
    void setChecked(bool checked)
    {
        m_checked = checked;
        update();
    }
    bool checked() const { return m_checked; }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the 18 px box: at the fixed height of 30 it starts at y = 6 and ends at 24. The
        // left edge at 1 leaves room for the outer half of the 1.5 px outline.
        const QRectF box(1, (height() - 18) / 2.0, 18, 18);
        p.setPen(QPen(theme::color(m_checked ? m_colors.accent : m_colors.textMuted), 1.5));
        p.setBrush(m_checked ? theme::color(m_colors.accent) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 4, 4);
        if (m_checked) {
            QPen tick(theme::color(BarButtonLook::labelOn(m_colors.accent)), 2, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin);
            p.setPen(tick);
            // The points are offsets from the box's corner. With the box at (1, 6) the tick runs
            // from (5, 15.5) through (8.5, 19) to (15, 11.5).
            p.drawPolyline(QPolygonF{box.topLeft() + QPointF(4, 9.5), box.topLeft() + QPointF(7.5, 13),
                                     box.topLeft() + QPointF(14, 5.5)});
        }
        p.setPen(theme::color(m_colors.text));
        // The text takes what is left of the row: the box ends at x = 19, so it starts at 29.
        p.drawText(QRectF(box.right() + 10, 0, width() - box.right() - 10, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_text);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The widget that took the press also gets the release, wherever the pointer is by then.
        // Dragging off the row before letting go therefore cancels the click.
        if (rect().contains(event->position().toPoint()) && m_onToggle)
            m_onToggle();
    }

private:
    QString m_text;
    theme::TavrixColors m_colors;
    std::function<void()> m_onToggle;
    // Must match the starting value of DeleteAccountDialog::m_erase. The dialog does not copy its
    // flag into the row when it is built, so a change to one default alone would show the wrong
    // choice.
    bool m_checked = true;
};

} // namespace

QString backupStatus(const std::optional<state::CloudSyncState>& state)
{
    // The order matters: a backup that is both off and full reports only that it is off. Neither
    // of these two texts mentions the last sync.
    if (state && state->off)
        return s("Off. Tasks stay on this device only.");
    if (state && state->full)
        return s("Your backup space is full. New changes stay on this device.");
    QString text = s("All your tasks follow you to every device you sign in on. Pictures, files and voice notes stay "
                     "on each device.");
    // Before the first pass there is no state, or no time in it, and the general sentence stands
    // alone.
    if (state && state->lastAt)
        text += s(" Last synced ") + models::formatClock(state->lastAt->toLocal()) + s(".");
    return text;
}

// ---- the card ----

AccountCard::AccountCard(QWidget* parent) : FormColumn(parent) { setObjectName(s("AccountCard")); }

// Stricter than a null test: a card that still exists but sits in a closed panel fails too. It
// guards the places that open a dialog or show a notice over the card.
bool AccountCard::shown(const View& self) { return self && self->isVisible(); }

void AccountCard::say(const QString& text) { showSnackBar(this, text, kNoticeMs); }

QString AccountCard::methodLine() const
{
    const auto gateway = const_cast<AccountCard*>(this)->read(state::authGatewayProvider);
    // An account can be stored while the gateway holds no session. That case and the shared
    // gateway get the neutral line, before the question of password or Google is asked.
    if (!liveSession(*gateway) || std::dynamic_pointer_cast<state::SharedAccountGateway>(gateway))
        return s("signed in on this device");
    return gateway->hasPasswordSignIn() ? s("email and password") : s("signed in with Google");
}

void AccountCard::rebuild()
{
    // The watch calls subscribe the card, while fill() uses plain reads. A provider newly read in
    // fill() must be watched here as well, or the rows will go stale when it changes.
    // authChangesProvider is watched although fill() never reads it, so that a session change gets
    // liveSession asked again.
    FormColumn::rebuild();
    (void)watch(state::accountProvider);
    (void)watch(state::loginRequirementProvider);
    (void)watch(state::authGatewayProvider);
    (void)watch(state::authChangesProvider);
    (void)watch(state::cloudSyncStatusProvider);
    fill();
}

// Two separate facts shape the rows. The stored account decides between the signed-out and
// signed-in forms; the gateway's live session decides whether the name, password and deletion
// actions are offered. With an account but no session, "Sign out" and the backup switch remain.
void AccountCard::fill()
{
    const std::optional<models::Account> stored = read(state::accountProvider);
    const std::shared_ptr<state::AuthGateway> gateway = read(state::authGatewayProvider);
    const View self(this);
    QList<FormRow> rows;
    if (!stored) {
        if (read(state::loginRequirementProvider) == state::LoginRequirement::unavailable) {
            rows.append(FormText{s("Not signed in \u2014 accounts are not reachable in this build, so nothing here is "
                                   "asking for one. Everything stays on this machine until they are.")});
        } else {
            rows.append(FormText{s("Sign in to keep your tasks on every device you use. Pictures, files and voice "
                                   "notes always stay on the device they were made on.")});
            rows.append(FormButton{s("Sign in or create account"), ButtonKind::filled, [self] {
                                       if (self)
                                           state::requestSignIn(self->container());
                                   }});
        }
        setRows(std::move(rows));
        return;
    }
    const bool live = liveSession(*gateway);
    const QString label = stored->label();
    rows.append(FormText{label, Ink::primary, 14, true});
    // When the label is the email itself, a second row would only repeat it.
    if (label != stored->email)
        rows.append(FormText{stored->email, Ink::secondary});
    rows.append(FormText{methodLine(), Ink::secondary, 12});
    if (live)
        rows.append(FormButton{s("Change name"), ButtonKind::outlined, [this] { editName(); }});
    // A live session without a password gets "Change name" and "Delete account" but not this
    // button.
    if (live && gateway->hasPasswordSignIn())
        rows.append(FormButton{s("Change password"), ButtonKind::outlined, [this] { changePassword(); }});
    rows.append(FormButton{s("Sign out"), ButtonKind::outlined, [this] { signOut(); }});
    if (live) {
        FormButton remove{s("Delete account"), ButtonKind::text, [this] { deleteAccount(); }};
        remove.ink = Ink::danger;
        rows.append(remove);
    }
    const std::optional<state::CloudSyncState> backup = read(state::cloudSyncStatusProvider);
    // An unknown state counts as on, so the switch is on before the first pass. The tap sends the
    // opposite of the value captured here: with off stored, on is false and the tap calls
    // setBackup(true).
    const bool on = !(backup && backup->off);
    rows.append(account::FormSwitch{s("Back up my tasks"), backupStatus(backup), on, [this, on] { setBackup(!on); }});
    setRows(std::move(rows));
}

// ---- sign out ----

void AccountCard::signOut() { fireAndLog(s("signing out"), signingOut(View(this))); }

Task<void> AccountCard::signingOut(View self)
{
    if (!shown(self))
        co_return;
    views::ConfirmText text(s("Sign out?"),
                            s("Nothing on this machine is deleted \u2014 every task, page and board stays exactly where "
                              "it is, and you can keep using Tavrin without an account."),
                            s("Sign out"), s("Stay"));
    text.danger = false;
    auto* dialog = new views::ConfirmDialog(text, self->window());
    // This dialog may delete itself because only its result code is needed. The name, password and
    // deletion dialogs are read after they close, so their coroutines delete them instead.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int answer = co_await answerOf(dialog);
    // Tests only that the card exists, not that it is visible: once confirmed, the sign-out goes
    // on even if the panel was hidden meanwhile.
    if (answer != QDialog::Accepted || !self)
        co_return;
    // Both are fetched before the first wait on the gateway. The stored account is then cleared
    // even if the card is destroyed during signOut().
    const auto gateway = self->read(state::authGatewayProvider);
    const auto repo = self->read(state::taskRepositoryProvider);
    co_await gateway->signOut();
    co_await repo->setAccount(std::nullopt);
}

// ---- name ----

void AccountCard::editName() { fireAndLog(s("changing the account's name"), naming(View(this))); }

Task<void> AccountCard::naming(View self)
{
    if (!shown(self))
        co_return;
    // The dialog belongs to the window and can be destroyed with it during the wait, hence the
    // QPointer and the null tests before its result is read.
    QPointer<NameDialog> dialog = new NameDialog(self->window());
    (void)co_await answerOf(dialog.data());
    const std::optional<QString> name = dialog ? dialog->result() : std::nullopt;
    if (dialog)
        dialog->deleteLater();
    if (!name || !shown(self))
        co_return;
    const auto gateway = self->read(state::authGatewayProvider);
    const std::optional<state::AuthFailure> failure = co_await gateway->setDisplayName(*name);
    if (!shown(self))
        co_return;
    // The stored account is untouched at this point, so a refused change leaves the old name in
    // place.
    if (failure) {
        self->say(state::authFailureMessage(failure));
        co_return;
    }
    // Read again after the request, since the account may have changed while it was out. If it was
    // cleared, writing a copy taken earlier would bring a signed-out account back.
    const std::optional<models::Account> shownAccount = self->read(state::accountProvider);
    if (!shownAccount)
        co_return;
    const QString trimmed = name->trimmed();
    models::Account next = *shownAccount;
    // "  Night Owl " is stored as "Night Owl"; a name of spaces only is stored as no name at all.
    next.displayName = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    co_await self->read(state::taskRepositoryProvider)->setAccount(next);
    if (shown(self))
        self->say(s("Name changed."));
}

// ---- password ----

void AccountCard::changePassword() { fireAndLog(s("changing the password"), changingPassword(View(this))); }

Task<void> AccountCard::changingPassword(View self)
{
    if (!shown(self))
        co_return;
    QPointer<PasswordDialog> dialog = new PasswordDialog(self->window());
    (void)co_await answerOf(dialog.data());
    const auto pair = dialog ? dialog->result() : std::nullopt;
    if (dialog)
        dialog->deleteLater();
    if (!pair || !shown(self))
        co_return;
    const auto gateway = self->read(state::authGatewayProvider);
    const std::optional<state::AuthFailure> failure = co_await gateway->changePassword(pair->first, pair->second);
    if (!shown(self))
        co_return;
    // The repository has no part in this: the two passwords go to the gateway, and only the
    // outcome is told.
    self->say(failure ? state::authFailureMessage(failure)
                      : s("Password changed. It takes effect the next time you sign in anywhere else."));
}

// ---- deletion ----

void AccountCard::deleteAccount()
{
    const auto gateway = read(state::authGatewayProvider);
    // Settled before the dialog opens, as it decides what the dialog asks for: the password, or
    // the typed word when there is no live session or no password sign-in.
    const bool passwordMode = liveSession(*gateway) && gateway->hasPasswordSignIn();
    fireAndLog(s("deleting the account"), deleting(View(this), passwordMode));
}

Task<void> AccountCard::deleting(View self, bool passwordMode)
{
    if (!shown(self))
        co_return;
    QPointer<DeleteAccountDialog> dialog = new DeleteAccountDialog(passwordMode, self->window());
    (void)co_await answerOf(dialog.data());
    const std::optional<DeleteAnswer> answer = dialog ? dialog->answer() : std::nullopt;
    if (dialog)
        dialog->deleteLater();
    if (!answer || !shown(self))
        co_return;
    ProviderContainer& c = self->container();
    const auto gateway = c.read(state::authGatewayProvider);
    const auto repo = c.read(state::taskRepositoryProvider);
    const auto api = c.read(state::tavrinApiProvider);
    const bool erase = answer->eraseLocalData;
    // The local cleanup is handed over as a function, not run here. It captures the shared
    // pointers and the flag by value and never the card, so it can finish after the card is gone.
    // The lambda is not a coroutine itself: its captures are copied into cleanUpLocally's
    // parameters, so the task does not lean on the lambda's lifetime.
    const state::AccountDeletionResult result = co_await state::AccountDeletion::run(
        [gateway, repo, erase] { return cleanUpLocally(gateway, repo, erase); }, api, gateway, &noStep,
        answer->password.value_or(QString()));
    if (!shown(self))
        co_return;
    self->say(result.message());
    if (!result.succeeded())
        co_return;
    // After a wipe the earlier answer to whether there are any blocks no longer holds. Without the
    // wipe the tasks are still there and it can stay.
    if (erase)
        self->container().invalidate(state::hasAnyBlocksProvider);
    // Kept last: closing the panel can take the card with it, so nothing after this may use self.
    self->container().read(state::settingsOpenProvider.notifier()).set(false);
}

// ---- backup ----

void AccountCard::setBackup(bool on) { fireAndLog(s("switching the cloud backup"), storingBackup(View(this), on)); }

Task<void> AccountCard::storingBackup(View self, bool on)
{
    // No dialog or notice follows, so the card only has to exist; it need not be visible.
    if (!self)
        co_return;
    const auto repo = self->read(state::taskRepositoryProvider);
    // One transaction: a backup pass storing its own bookkeeping meanwhile
    // keeps this flip, and this flip keeps what the pass stored.
    const QString stored = co_await repo->updateCloudSyncState([on](const std::optional<QString>& text) {
        // The stored flag is the reverse of the switch: turning the switch off passes on = false
        // and stores off as true. The change is applied to the text the repository hands in, not
        // to the state the card last showed.
        return state::CloudSyncState::decode(text).copyWith(std::nullopt, !on).encode();
    });
    if (!self)
        co_return;
    // Publishes what was really stored. The card watches this provider, so this is what brings the
    // switch and its status line up to date.
    self->container().read(state::cloudSyncStatusProvider.notifier()).set(state::CloudSyncState::decode(stored));
}

// ---- the deletion dialog ----

DeleteAccountDialog::DeleteAccountDialog(bool passwordMode, QWidget* parent)
    : DialogFrame(parent), m_passwordMode(passwordMode), m_field(new QLineEdit(this)),
      m_keep(new QPushButton(s("Keep my account"), this)), m_delete(new QPushButton(s("Delete account"), this))
{
    setObjectName(s("DeleteAccountDialog"));
    setFixedWidth(400);
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->addWidget(makeHeading(s("Delete your account?")));
    layout->addSpacing(10);
    auto* warning = new QLabel(s("Deleting removes your sign-in and your account record."), this);
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    warning->setStyleSheet(s("color: %1;").arg(theme::color(c.text).name()));
    layout->addWidget(warning);
    auto* detail = new QLabel(
        s("Your local files on this device are only removed if you check the box below. It cannot be undone."), this);
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setStyleSheet(s("color: %1;").arg(theme::color(c.textMuted).name()));
    layout->addWidget(detail);
    layout->addSpacing(12);
    m_field->setStyleSheet(fieldStyle() + s(" QLineEdit { lineedit-password-character: 8226; }"));
    if (passwordMode) {
        m_field->setPlaceholderText(s("Your password"));
        m_field->setEchoMode(QLineEdit::Password);
        m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData |
                                     Qt::ImhNoAutoUppercase);
    } else {
        m_field->setPlaceholderText(s("Type DELETE to confirm"));
    }
    // Has to follow the branch above, so that the accessible name is the wording of the chosen
    // mode.
    m_field->setAccessibleName(m_field->placeholderText());
    layout->addWidget(m_field);
    // The click goes through setErase(), which keeps the flag and the painted box together.
    m_check = new CheckRow(s("Also erase everything on this device"), c, [this] { setErase(!m_erase); }, this);
    layout->addSpacing(6);
    layout->addWidget(m_check);
    layout->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_keep->setStyleSheet(views::flatButtonStyle(c.textMuted));
    // Faint until the dialog is ready.
    m_delete->setStyleSheet(views::flatButtonStyle(c.danger) +
                            s(" QPushButton:disabled { color: %1; }").arg(theme::color(c.textFaint).name()));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the field would
    // then press one of them. With both switched off, deleting takes a deliberate press of the
    // button.
    m_keep->setAutoDefault(false);
    m_delete->setAutoDefault(false);
    buttons->addWidget(m_keep);
    buttons->addWidget(m_delete);
    layout->addLayout(buttons);
    connect(m_keep, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (!ready())
            return;
        // This is the only place that sets the answer, so "Keep my account" or Escape leaves none
        // and the deletion coroutine stops. The typed confirmation word is not passed on as a
        // password.
        m_answer = DeleteAnswer{m_passwordMode ? std::optional(m_field->text()) : std::nullopt, m_erase};
        accept();
    });
    connect(m_field, &QLineEdit::textChanged, this, [this] { refresh(); });
    // textChanged has not fired yet, so this first call is what disables "Delete account" while
    // the field is empty.
    refresh();
    m_field->setFocus();
}

bool DeleteAccountDialog::ready() const
{
    // The password is not trimmed, because spaces can be part of it. The confirmation word below
    // is: " delete " passes, "delet" does not.
    if (m_passwordMode)
        return !m_field->text().isEmpty();
    return m_field->text().trimmed().toUpper() == s("DELETE");
}

void DeleteAccountDialog::setErase(bool erase)
{
    m_erase = erase;
    // CheckRow is local to this source file, so the header can hold it only as a QWidget. The cast
    // is valid as long as m_check is given nothing but a CheckRow.
    static_cast<CheckRow*>(m_check)->setChecked(erase);
}

void DeleteAccountDialog::refresh() { m_delete->setEnabled(ready()); }

void registerAccountCard()
{
    // Hands over a factory, not a card: each call makes a new one, owned by the parent it is
    // given.
    setSettingsCardBody(SettingsCard::account, [](QWidget* parent) { return new AccountCard(parent); });
}

} // namespace tavrin::widgets::settings

#include "account_card.moc"
