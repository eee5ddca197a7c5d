#pragma once

// What the sign-in gate shows with the shared-account gateway: an e-mailed
// six-digit code or the browser sign-in. "Join" asks for a code for the
// typed address; a correct code signs in, new account or not.

#include "platform/base/async.h"
#include "state/online/auth_gateway.h"
#include "widgets/account/form_column.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace tavrin::state {
class SharedAccountGateway;
}

namespace tavrin::widgets::account {

class JoinForm : public FormColumn {
    Q_OBJECT

public:
    static constexpr int kWaitSeconds = 60;
    static constexpr int kCodeLength = 6;
    using Admit = std::function<Task<void>()>;

    // `header` is the top row the gate gives (its title and close cross).
    JoinForm(std::shared_ptr<state::SharedAccountGateway> gateway, std::function<FormHeader()> header, Admit admit,
             QWidget* parent = nullptr);

    enum class Step { first, code, browser };
    Step step() const;
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    int waitSeconds() const { return m_waitSeconds; }
    const QTimer& waitTimer() const { return m_wait; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* codeField() const { return m_code; }
    // "Send again in 42", or "Send again".
    QString resendLabel() const;

    // The steps, as their controls run them.
    void send();
    void verify();
    void google();
    void otherEmail();
    // One second of the wait, as the timer counts it.
    void waitTick();
    // Refills the rows from the state (the gate's header may have changed).
    void refresh() { fill(); }

protected:
    void rebuild() override;

private:
    static Task<void> sending(QPointer<JoinForm> self, QString email);
    static Task<void> verifying(QPointer<JoinForm> self, QString email, QString code);
    static Task<void> browsing(QPointer<JoinForm> self);
    // With an account, runs the admit step and answers true.
    static Task<bool> handOver(QPointer<JoinForm> self, state::AuthResult result);
    void startWait();
    void codeEdited(const QString& text);
    void fill();

    std::shared_ptr<state::SharedAccountGateway> m_gateway;
    std::function<FormHeader()> m_header;
    Admit m_admit;
    QLineEdit* m_email;
    QLineEdit* m_code;
    QString m_codeText;
    bool m_busy = false;
    bool m_codeSent = false;
    bool m_inBrowser = false;
    std::optional<QString> m_error;
    int m_waitSeconds = 0;
    QTimer m_wait;
    QImage m_icon;
};

} // namespace tavrin::widgets::account
