/*
 * Builds board data in memory from nothing but counts and an area, so a benchmark needs no store
 * to get its cards. The cards come first and the strings are then laid over that same list, naming
 * their ends by card id. Neither step keeps any state between calls.
 */
#pragma once

// The boards the moodboard benchmarks draw: cards of every kind scattered
// over an area, a third of them coloured, and strings of each style between
// them, the same for every run.

#include "data/tables.h"

#include <QList>
#include <QString>

#include <random>

namespace tavrin::bench {

inline QList<data::BoardItem> makeItems(int n, double width, double height)
{
    // With a fixed seed the draws depend on their order alone: x, y, then a colour for every third
    // card. One more draw would shift every later card.
    std::mt19937 random(7);
    const char* kinds[] = {"note", "note", "comment", "link", "file", "note", "section", "image"};
    QList<data::BoardItem> items;
    for (int i = 0; i < n; ++i) {
        data::BoardItem c;
        c.id = QStringLiteral("c%1").arg(i);
        c.kind = QString::fromLatin1(kinds[i % 8]);
        // The modulo needs a width above 100 and a height above 60. A card 140 wide can still
        // reach up to 39 past the right edge.
        c.x = double(random() % int(width - 100));
        c.y = double(random() % int(height - 60));
        c.width = c.kind == QStringLiteral("section") ? 300 : 140;
        c.height = c.kind == QStringLiteral("section") ? 200 : 80;
        c.z = i;
        if (i % 3 == 0)
            c.colorValue = 0xFF000000 | (random() & 0xFFFFFF);
        if (c.kind == QStringLiteral("link"))
            c.content = QStringLiteral("https://example.org/page/%1").arg(i);
        else if (c.kind == QStringLiteral("file"))
            c.content = QStringLiteral("/nowhere/report %1.pdf").arg(i);
        else if (c.kind == QStringLiteral("image"))
            c.content = QStringLiteral("/nowhere/picture %1.png").arg(i);
        else
            c.content = QStringLiteral("A thought worth keeping, number %1, over two lines").arg(i);
        items.append(c);
    }
    return items;
}

inline QList<data::BoardConnection> makeStrings(const QList<data::BoardItem>& items, int n)
{
    const char* styles[] = {"bezier", "straight", "elbow"};
    QList<data::BoardConnection> out;
    for (int i = 0; i < n; ++i) {
        data::BoardConnection c;
        c.id = QStringLiteral("s%1").arg(i);
        c.fromItemId = items[i % items.size()].id;
        // Needs at least one card. With 500 cards no string joins a card to itself, as that takes
        // 6i + 3 to be a multiple of 500, and it is odd. String 0 joins cards 0 and 3.
        c.toItemId = items[(i * 7 + 3) % items.size()].id;
        c.style = QString::fromLatin1(styles[i % 3]);
        if (i % 10 == 0)
            c.label = QStringLiteral("because");
        out.append(c);
    }
    return out;
}

} // namespace tavrin::bench
