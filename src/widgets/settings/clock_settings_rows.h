#pragma once

// The two clock rows of the Appearance card: the app-wide time format
// (12 or 24 hours) and the top-panel clock's block (on or off, showing by
// itself when idle, the idle delay, the face, its hour display and seconds,
// and a button that opens it now). Every change is stored at once and the
// rows show what they read back.
//
//   column->addWidget(new ClockStyleToggle(card));
//   column->addWidget(new ClockWidgetSettings(card));

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/hit_rect_input.h"
#include "widgets/common/kept_drawing.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace tavrin::widgets::settings {

// A body of painted controls with a hit rect each.
class ClockRows : public ConsumerWidget {
    Q_OBJECT

public:
    explicit ClockRows(QWidget* parent = nullptr);

    using Hit = HitRect;
    const QList<Hit>& hits() const { return m_hits.all(); }
    const Hit* hit(const QString& key) const { return m_hits.find(key); }
    QStringList hitKeys() const { return m_hits.keys(); }
    // Runs a control's tap as a click would; false without one.
    bool tap(const QString& key) { return m_hits.tap(key); }
    // Whether a chip or choice reads as selected (switches: on).
    bool selected(const QString& key) const { return m_selected.contains(key); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    // Lays the rows out at the width: with paint, draws them; lists the hits.
    virtual double layOut(double width, QPainter* paint) = 0;
    void relayout();
    // Draws the rows again at the next paint, the layout as it is.
    void redraw();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void addHit(QString key, QRectF rect, std::function<void()> onTap, bool selected = false, QString tooltip = {});
    bool event(QEvent* event) override;
    // True in the layout pass of the present width (not a measure or a paint).
    bool placing() const { return m_placing; }
    // The part a paint draws (empty when not painting): what lies outside it
    // need not be drawn.
    QRectF paintedPart() const { return m_paintedPart; }
    void changeEvent(QEvent* event) override;

    theme::TavrixColors m_colors;

private:
    HitRectInput m_hits;
    QStringList m_selected;
    bool m_placing = false;
    // The rows as drawn, until the next layout.
    KeptDrawing m_drawn;
    QRectF m_paintedPart;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};

// "Time format": "12h" or "24h" for the app's clock readings.
class ClockStyleToggle : public ClockRows {
    Q_OBJECT

public:
    explicit ClockStyleToggle(QWidget* parent = nullptr);
    QString subtitle() const;

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    bool m_clock12 = false;
};

// "Top-panel aesthetic clock".
class ClockWidgetSettings : public ClockRows {
    Q_OBJECT

public:
    explicit ClockWidgetSettings(QWidget* parent = nullptr);

    static constexpr int kPresets[] = {10, 30, 60, 180, 300};

    QLineEdit* customField() const { return m_customSecCtrl; }
    // Whether the custom box is drawn in the accent (the delay is no preset).
    bool customHighlighted() const;
    // Enter in the field or its focus loss.
    void _commitCustomSeconds();

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;
    // While the field has the focus, a press anywhere outside it takes the
    // focus away, which commits.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void switchClock(bool on);

    QLineEdit* m_customSecCtrl = nullptr;
    std::optional<qint64> m_lastSeenDelay;
    bool m_enabled = true;
    bool m_auto = true;
    qint64 m_delay = 60;
    QString m_style;
    bool m_24h = false;
    bool m_seconds = false;
    QRectF m_fieldRect;
};

// Puts the two rows in the Appearance card, unless a card body is there already.
void registerClockSettingsRows();

} // namespace tavrin::widgets::settings
