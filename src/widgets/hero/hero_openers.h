#pragma once

// The dashboard tiles that open something (the moodboard, the mini games,
// the media player): a glyph over a title and a status line telling what a
// click or double-click on the tile does. The canvas receives those clicks,
// so these contents let the pointer through. Also the cards the retired
// kinds map to (backup, voice files, the people tiles).

#include "models/dashboard/hero_layout.h"
#include "widgets/hero/hero_painted_tile.h"
#include "widgets/hero/stat_pill.h"
#include "widgets/theme/icon_font.h"

#include "platform/reactive/reactive.h"

#include <QString>

namespace tavrin::state {
class MediaPlayer;
}

namespace tavrin::widgets {

class HeroOpenerTile : public HeroPaintedTile {
    Q_OBJECT

public:
    explicit HeroOpenerTile(models::HeroTile tile, QWidget* parent = nullptr);
    models::HeroTile tile() const { return m_tile; }
    static bool shows(models::HeroTile tile);

    // As last read.
    Glyph glyph() const { return m_glyph; }
    const QString& title() const { return m_title; }
    const QString& status() const { return m_status; }

    QSize sizeHint() const override;

protected:
    void pull() override;
    void paintContent(QPainter& p) override;

private:
    void follow(std::shared_ptr<state::MediaPlayer> player);

    models::HeroTile m_tile;
    Glyph m_glyph{};
    QString m_title;
    QString m_status;
    std::shared_ptr<state::MediaPlayer> m_player;
    Subscription m_playing;
};

// What the retired kinds show, should one ever be drawn.
class HeroRetiredTile : public HeroPaintedTile {
    Q_OBJECT

public:
    explicit HeroRetiredTile(models::HeroTile tile, QWidget* parent = nullptr);
    models::HeroTile tile() const { return m_tile; }
    static bool shows(models::HeroTile tile);

    const StatPill& pill() const { return m_pill; }
    // The people tiles' notice: the main text and the hint.
    const QString& notice() const { return m_notice; }
    const QString& hint() const { return m_hint; }

    QSize sizeHint() const override;

protected:
    void pull() override;
    void layOut() override;
    void paintContent(QPainter& p) override;

private:
    models::HeroTile m_tile;
    StatPill m_pill;
    QString m_notice;
    QString m_hint;
};

} // namespace tavrin::widgets
