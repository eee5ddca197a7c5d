#pragma once

// The strip across the top of the home screen: the pack's top-bar texture
// behind the wordmark, the first-timer sign-in slot on the left and the
// settings button on the right.

#include "theme/theme_pack.h"
#include "widgets/common/consumer_widget.h"

#include <QAbstractButton>
#include <QImage>

namespace tavrin::widgets {

class LogInButton;
class ThemedEdgeStrip;
class ThemedIcon;

// The wordmark drawn at `size`: size x 1.24 high and 6.69 times as wide.
QSizeF logomarkSize(double size);
// The lockup tinted with the style's colour, else with `highlight`.
void paintLogomark(QPainter& painter, const QRectF& box, const theme::WordmarkStyle& style, quint32 highlight);

// The settings gear, drawn into `box`.
void paintGear(QPainter& painter, const QRectF& box, const QColor& color);

// The settings button: a gear in the muted token (or the pack's icon tint),
// a round ink and the tooltip "Settings"; a tap toggles the settings panel.
class SettingsIconButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsIconButton(QWidget* parent = nullptr);
    // The gear's colour when the pack gives no icon tint.
    void setIconColor(quint32 color);
    ThemedIcon* icon() const { return m_icon; }
    QSize sizeHint() const override { return {25, 25}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemedIcon* m_icon;
};

class TopBar : public ConsumerWidget {
    Q_OBJECT

public:
    explicit TopBar(QWidget* parent = nullptr);

    QRectF logomarkRect() const;
    quint32 wordmarkColor() const { return m_wordmarkColor; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    ThemedEdgeStrip* m_strip;
    LogInButton* m_firstTimer;
    SettingsIconButton* m_settings;
    theme::WordmarkStyle m_style;
    quint32 m_wordmarkColor = 0;
    double m_markSize = 19;
};

} // namespace tavrin::widgets
