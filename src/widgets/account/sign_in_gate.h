#pragma once

// The overlay through which the user signs in or creates an account, and
// its host, which lies over the whole home screen and shows the gate only
// while the sign-in requirement reads `required`. Nothing forces an
// account: the gate closes whenever it is not waiting on the service.

#include "platform/base/async.h"
#include "widgets/account/form_column.h"
#include "widgets/common/consumer_widget.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QLineEdit;
class QScrollArea;
class QAction;

namespace tavrin::state {
class AuthGateway;
}

namespace tavrin::widgets::account {

class JoinForm;

class SignInGate : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kPollMs = 5'000;
    static constexpr int kMaxCardWidth = 400;
    static constexpr double kScrimOpacity = 0.62;

    explicit SignInGate(QWidget* parent = nullptr);

    // The card's content: the join form with the shared-account gateway,
    // else the e-mail-and-password form (or its confirmation view).
    FormColumn* card() const { return m_form; }
    JoinForm* joinForm() const;
    QRect cardRect() const;
    bool busy() const { return m_busy; }
    bool awaitingVerification() const { return m_awaiting; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> notice() const { return m_notice; }
    const QTimer& pollTimer() const { return m_poll; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    QAction* eyeAction() const { return m_eye; }

    // The steps, as the controls run them.
    void submit();
    void resetPassword();
    void signInWithGoogle();
    void checkVerified();
    void resendVerification();
    void close();
    // Stores the gateway's signed-in account and withdraws the request.
    Task<void> admit();
    // The host has taken the gate away: every late result is dropped.
    void retire();
    bool retired() const { return m_retired; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool gone(const QPointer<SignInGate>& gate);
    static Task<void> submitting(QPointer<SignInGate> self, QString email, QString password);
    static Task<void> afterCredential(QPointer<SignInGate> self);
    static Task<void> checking(QPointer<SignInGate> self);
    static Task<void> resending(QPointer<SignInGate> self);
    static Task<void> resetting(QPointer<SignInGate> self, QString email);
    static Task<void> googling(QPointer<SignInGate> self);
    static Task<void> admitting(QPointer<SignInGate> self);
    void setBusy(bool busy);
    void fill();
    void place();
    void applyEye();
    FormHeader header(const QString& title);

    std::shared_ptr<state::AuthGateway> m_gateway;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_frame = nullptr;
    FormColumn* m_form = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QAction* m_eye = nullptr;
    bool m_busy = false;
    bool m_hidden = true;
    bool m_awaiting = false;
    bool m_needsVerification = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    QTimer m_poll;
    bool m_scrimPressed = false;
    bool m_retired = false;
    theme::TavrixColors m_colors;
};

// Last in the home screen's stack: the background colour while the
// requirement is unknown, the gate while it is required, else nothing
// (hidden, so every press goes to the screen beneath).
class SignInGateHost : public ConsumerWidget {
    Q_OBJECT

public:
    explicit SignInGateHost(QWidget* parent = nullptr);
    SignInGate* gate() const { return m_gate; }
    bool coversWithBackground() const { return m_blank; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<SignInGate> m_gate;
    bool m_blank = false;
    quint32 m_background = 0;
};

} // namespace tavrin::widgets::account
