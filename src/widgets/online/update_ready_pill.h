#pragma once

// The floating "Update ready" card over every screen once a newer build is
// downloaded and verified; "Restart to update" runs the installer and ends
// the app, "Later" hides the card until another build is ready.

#include "platform/reactive/stream.h"
#include "widgets/common/consumer_widget.h"

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QFrame;

namespace tavrin::widgets {

class UpdateReadyPill : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kEndDelayMs = 400;

    explicit UpdateReadyPill(QWidget* parent = nullptr);
    ~UpdateReadyPill() override;

    // The wrapped screen; it fills the pill, the card floats above it.
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }

    bool cardShown() const;
    QString labelText() const;
    QString restartText() const;
    bool restartEnabled() const;
    void restart();
    void later();

    // How the app ends after the installer started (exit code 0 by default).
    static void setEndApp(std::function<void()> end);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void place();

    QWidget* m_child = nullptr;
    QFrame* m_card;
    QLabel* m_label;
    QPushButton* m_restart;
    QPushButton* m_later;
    Subscription m_ready;
    std::optional<qint64> m_readyBuild;
    std::optional<qint64> m_dismissed;
    bool m_restarting = false;
    bool m_failed = false;
};

} // namespace tavrin::widgets
