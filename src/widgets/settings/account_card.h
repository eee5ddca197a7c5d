#pragma once

// The "Account" card of the settings panel. Signed out, it says what an
// account is for and opens the sign-in gate; signed in, it shows who is
// signed in and how, the account actions each behind its own dialog, and
// the switch of the tasks' cloud backup.

#include "platform/base/async.h"
#include "state/online/cloud_sync.h"
#include "widgets/account/form_column.h"
#include "widgets/views/dialog_frame.h"

#include <QPointer>

#include <optional>

class QLineEdit;
class QPushButton;

namespace tavrin::widgets::settings {

// What the deletion dialog answers: the password (only when the account
// signs in with one) and whether to erase this device's data too.
struct DeleteAnswer {
    std::optional<QString> password;
    bool eraseLocalData = true;
};

class AccountCard : public account::FormColumn {
    Q_OBJECT

public:
    static constexpr int kNoticeMs = 4000;

    explicit AccountCard(QWidget* parent = nullptr);

    // The account actions, as their buttons run them.
    void signOut();
    void editName();
    void changePassword();
    void deleteAccount();
    void setBackup(bool on);

    // The line under the account telling how this device is signed in.
    QString methodLine() const;

protected:
    void rebuild() override;

private:
    using View = QPointer<AccountCard>;
    static Task<void> signingOut(View self);
    static Task<void> naming(View self);
    static Task<void> changingPassword(View self);
    static Task<void> deleting(View self, bool passwordMode);
    static Task<void> storingBackup(View self, bool on);
    static bool shown(const View& self);
    void say(const QString& text);
    void fill();
};

// The switch's status line for the latest backup state (none before the
// first pass).
QString backupStatus(const std::optional<state::CloudSyncState>& state);

class DeleteAccountDialog : public views::DialogFrame {
    Q_OBJECT

public:
    DeleteAccountDialog(bool passwordMode, QWidget* parent);

    bool passwordMode() const { return m_passwordMode; }
    // The password typed, or "DELETE" in any case with spaces around.
    bool ready() const;
    bool erase() const { return m_erase; }
    void setErase(bool erase);
    QLineEdit* field() const { return m_field; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* keepButton() const { return m_keep; }
    QWidget* checkRow() const { return m_check; }
    // After "Delete account"; none otherwise.
    std::optional<DeleteAnswer> answer() const { return m_answer; }

private:
    void refresh();

    bool m_passwordMode;
    bool m_erase = true;
    QLineEdit* m_field;
    QWidget* m_check;
    QPushButton* m_keep;
    QPushButton* m_delete;
    std::optional<DeleteAnswer> m_answer;
};

// Fills the panel's first slot with the account card.
void registerAccountCard();

} // namespace tavrin::widgets::settings
