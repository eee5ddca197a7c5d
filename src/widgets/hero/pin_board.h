#pragma once

// The "Pinned notes" tile: small coloured notes written in place, rolled up
// to one line and removed. Each card writes its whole text at every key;
// a card follows changes made elsewhere only while it does not have the
// focus. More cards than fit in 132 px scroll above the add button.

#include "data/tables.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/hero/hero_painted_tile.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

class QPlainTextEdit;

namespace tavrin::widgets {

class PinCard : public HeroPaintedTile {
    Q_OBJECT

public:
    static constexpr int kWidth = 168;

    PinCard(const data::Pin& pin, QWidget* parent);

    // The fill over black: the pin's colour 32 % of the way to black, at 92 %.
    static QColor fillOf(quint32 color);

    const data::Pin& pin() const { return m_pin; }
    QPlainTextEdit* field() const { return m_field; }
    // Takes a newer row; the field follows it unless it has the focus.
    void setPin(const data::Pin& pin);
    // What the collapsed card shows: the body, or "Empty note".
    QString collapsedText() const;
    QString foldTooltip() const { return m_pin.collapsed ? QStringLiteral("Expand") : QStringLiteral("Roll up"); }

    void toggleCollapsed();
    void remove();

    QSize sizeHint() const override;

protected:
    void pull() override {}
    void layOut() override;
    void paintContent(QPainter& p) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitField();
    void typed();

    data::Pin m_pin;
    QPlainTextEdit* m_field;
    int m_lines = 1;
    bool m_syncing = false;
    bool m_focusAsked = false;
};

class PinBoard : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 420;
    static constexpr double kGap = 8;
    static constexpr double kRegionMaxHeight = 132;
    static constexpr double kAddHeight = 28;

    explicit PinBoard(QWidget* parent = nullptr);

    QList<PinCard*> cards() const;
    PinCard* card(const QString& id) const { return m_cards.value(id); }
    QString addLabel() const;
    double scrollOffset() const { return m_scroll; }
    double maxScroll() const;
    void addPin();
    // How often the pins were read.
    int pulls() const { return m_pulls; }

    QSize sizeHint() const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Places the cards in centred rows; the height of the flow.
    double flow();
    double regionHeight() const;
    QRectF addRect() const;

    QWidget* m_region;
    QWidget* m_content;
    QList<QString> m_order;
    QHash<QString, PinCard*> m_cards;
    double m_flowHeight = 0;
    double m_scroll = 0;
    bool m_pressed = false;
    int m_pulls = 0;
};

} // namespace tavrin::widgets
