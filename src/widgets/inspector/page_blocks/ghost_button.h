#pragma once

// The small outlined button of the block editors' secondary actions: an
// icon and a label, lit in the accent colour while the pointer is over it.

#include "theme/tavrix_colors.h"
#include "widgets/inspector/page_blocks/block_look.h"
#include "widgets/theme/icon_font.h"

#include <QWidget>

#include <functional>

namespace tavrin::widgets::page_blocks {

class GhostButton : public HoverTap {
    Q_OBJECT

public:
    GhostButton(Glyph icon, QString label, bool compact, std::function<void()> onTap, QWidget* parent = nullptr);

    void setColors(const theme::TavrixColors& colors);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    double iconSize() const { return m_compact ? 13 : 15; }
    double labelSize() const { return m_compact ? 11 : 12.5; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

    // The ink splash of a press, from 0 (none) over 1 (spread) to its fade.
    double splash() const { return m_splash.state() == QAbstractAnimation::Running ? m_splash.currentValue().toDouble() : 0; }
    static constexpr int kSplashMs = 320;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void restyle() override;
    void tapped() override
    {
        if (m_onTap)
            m_onTap();
    }

private:
    Glyph m_icon;
    QString m_label;
    bool m_compact;
    std::function<void()> m_onTap;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    Tween m_fill{this}, m_border{this}, m_ink{this};
    QVariantAnimation m_splash;
    QPointF m_splashAt;
};

} // namespace tavrin::widgets::page_blocks
