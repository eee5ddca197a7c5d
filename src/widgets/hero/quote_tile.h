#pragma once

// The "Quotes" tile: the quote of the moment in a serif display face, with
// its Japanese line and its author when there is room, and a button that
// opens the quotes dialog. It lays itself out from the size it is given.

#include "models/dashboard/quotes.h"
#include "widgets/hero/hero_painted_tile.h"

#include <QString>

namespace tavrin::widgets {

class QuoteTile : public HeroPaintedTile {
    Q_OBJECT

public:
    static constexpr double kHeaderHeight = 20;

    explicit QuoteTile(QWidget* parent = nullptr);

    // What the present size shows.
    bool wide() const { return width() >= 230; }
    bool showsIcon() const { return width() >= 165; }
    bool showsAuthor() const { return height() >= 120 && !m_quote.author.isEmpty(); }
    double fontSize() const;
    const models::Quote& quote() const { return m_quote; }
    double maxScroll() const;

    QSize sizeHint() const override { return {260, 150}; }

protected:
    void pull() override;
    void layOut() override;
    void paintContent(QPainter& p) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QRectF quoteRect() const;
    double quoteHeight() const;

    models::Quote m_quote;
    double m_scroll = 0;
};

} // namespace tavrin::widgets
