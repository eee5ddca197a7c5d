#pragma once

// What one dashboard tile shows inside its glass card: the small icon form
// (the kind's glyph over one glance value) or the full form, chosen by the
// placement's state. Also the tile kinds' titles and glyphs, and the short
// texts the tile contents share (hours, bytes, clock offsets, "ago").

#include "models/dashboard/hero_layout.h"
#include "platform/time/date_time.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/theme/icon_font.h"

#include <QString>

#include <optional>

namespace tavrin::widgets {

// Stores a new dashboard layout without waiting for it (a failure is logged).
void storeHeroLayout(ProviderContainer& container, models::HeroLayout layout);

// "Timer" .. "Status", in kind order (the dock and the tool bar use them too).
QString heroTileName(models::HeroTile tile);
Glyph heroTileGlyph(models::HeroTile tile);

namespace hero_text {
// Focused time: "0h" for none or zero, "45m" below an hour, "2.5h" below
// ten hours, "12h" from then on.
QString hours(std::optional<Duration> duration);
// "1023B", "12KB", "3.4MB".
QString bytes(qint64 count);
// A non-zero clock offset in minutes: "+5:30 from here", "-8h from here".
QString offsetLabel(qint64 minutes);
// How long ago a past moment was, seen from now: "3 years ago" on the same
// calendar date, else rounded weeks ("a week ago", "2 weeks ago").
QString agoLabel(const DateTime& past, const DateTime& now);
} // namespace hero_text

// The icon form: a 52 px rounded square with the glyph and a glance value.
// A tap shows the tile in full where it is.
class HeroIconTile : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 52;

    explicit HeroIconTile(models::HeroTile tile, QWidget* parent = nullptr);
    models::HeroTile tile() const { return m_tile; }
    // The short text under the glyph, or none; read from the holders now.
    std::optional<QString> glanceValue();
    // The tile in full, placed and stored (what a tap does).
    void expand();
    QString tooltipText() const;

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    models::HeroTile m_tile;
    std::optional<QString> m_glance;
    bool m_pressed = false;
};

// The full form. Until a kind's own content is built it shows the kind's
// title on a card of the kind's grid size.
class HeroFullTile : public ConsumerWidget {
    Q_OBJECT

public:
    explicit HeroFullTile(models::HeroTile tile, QWidget* parent = nullptr);
    models::HeroTile tile() const { return m_tile; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    models::HeroTile m_tile;
};

// The form the placement's state asks for, in its glass card; nothing for a
// hidden tile.
class HeroTileContent : public QWidget {
    Q_OBJECT

public:
    explicit HeroTileContent(const models::HeroTilePlacement& placement, QWidget* parent = nullptr);
    // Builds the other form only when the kind or the state changed.
    void setPlacement(const models::HeroTilePlacement& placement);
    const models::HeroTilePlacement& placement() const { return m_placement; }
    // The form inside the glass (null when hidden).
    QWidget* form() const { return m_form; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();

    models::HeroTilePlacement m_placement;
    QWidget* m_glass = nullptr;
    QWidget* m_form = nullptr;
};

} // namespace tavrin::widgets
