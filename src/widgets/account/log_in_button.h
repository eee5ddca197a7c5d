#pragma once

// The top bar's "Log in" button, shown only to a guest.

#include "widgets/common/consumer_widget.h"

#include <QSize>

namespace tavrin::widgets {

struct BarButtonLook {
    // Until the colour tokens land: the accent of the default theme.
    static constexpr quint32 kDefaultAccent = 0xFF8B5CF6;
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
public:
    explicit LogInButton(QWidget* parent = nullptr, int topBarHeight = BarButtonLook::kDesktopTopBarHeight,
                         quint32 accent = BarButtonLook::kDefaultAccent);

    QSize sizeHint() const override;
    bool shown() const { return m_shown; }
    // What a tap does.
    void press();

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_topBarHeight;
    quint32 m_accent;
    bool m_shown = false;
};

} // namespace tavrin::widgets
