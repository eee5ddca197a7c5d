#pragma once

// The full-window page over the app while the running build is too old to
// be used: it offers the download page and cannot be closed.

#include "widgets/common/consumer_widget.h"

class QPushButton;

namespace tavrin::widgets {

class UpdateRequiredGate : public ConsumerWidget {
    Q_OBJECT

public:
    explicit UpdateRequiredGate(QWidget* parent = nullptr);
    bool shown() const { return m_shown; }
    // What "Get the latest version" does.
    void openDownloadPage();

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    // Every tap stops here.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_shown = false;
    QPushButton* m_button;
};

} // namespace tavrin::widgets
