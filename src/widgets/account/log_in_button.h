#pragma once

// The top bar's "Log in" button, shown only to a guest.

#include "widgets/common/consumer_widget.h"

#include <QSize>

namespace tavrin::widgets {

struct BarButtonLook {
    static constexpr quint32 kDarkLabel = 0xFF141118;
    static constexpr quint32 kLightLabel = 0xFFFAF7F2;
    static constexpr int kDesktopTopBarHeight = 30;
    static constexpr int kCompactTopBarHeight = 44;

    // The top bar's height minus 8, within 22..34.
    static int heightFor(int topBarHeight);
    // Dark on fills brighter than 0.45 (relative luminance), else light.
    static quint32 labelOn(quint32 fill);
    static double luminance(quint32 argb);
};

class LogInButton : public ConsumerWidget {
    Q_OBJECT

public:
    // Filled with the accent token of the active colours.
    explicit LogInButton(QWidget* parent = nullptr, int topBarHeight = BarButtonLook::kDesktopTopBarHeight);

    QSize sizeHint() const override;
    bool shown() const { return m_shown; }
    // The bar's height follows the size preset, which the window's width
    // decides; the bar passes it on when it changes.
    void setTopBarHeight(int topBarHeight);
    // What a tap does.
    void press();

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_topBarHeight;
    quint32 m_accent = 0;
    bool m_shown = false;
};

} // namespace tavrin::widgets
