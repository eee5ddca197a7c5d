#pragma once

// The dashboard bunny's texts: its pools of lines, each in four tiers named
// after the edges (gentle never rude, spicy sarcastic without swearing,
// unfiltered swearing, unhinged loud and absurd), and the stories and jokes
// it tells one line per idle remark. "{n}" (tasks done) appears only in
// "progress", "smug" and "streak", "{m}" (minutes on) only in "long".

#include "models/companion/companion_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace tavrin::models {

struct BunnyPool {
    QString key;
    // gentle, spicy, unfiltered, unhinged
    std::array<QStringList, 4> tiers;

    const QStringList& tier(CompanionEdge tier) const { return tiers[std::size_t(tier)]; }
    // The tiers an edge draws on, joined: gentle alone; gentle + spicy;
    // gentle + spicy + unfiltered; spicy + unfiltered + unhinged.
    QStringList forEdge(CompanionEdge edge) const;
};

// Every pool, in a fixed order.
const QList<BunnyPool>& bunnyPools();
// The pool of that key; null for an unknown key.
const BunnyPool* bunnyPool(const QString& key);

// The 20 stories followed by the 25 jokes.
const QList<QStringList>& bunnySequences();
inline constexpr int kBunnyStoryCount = 20;
inline constexpr int kBunnyJokeCount = 25;

} // namespace tavrin::models
