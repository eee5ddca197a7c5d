/*
 * GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must stay in the
 * namespace of the types they print. The builders fill plain data rows for the test files that
 * include this header.
 */
#pragma once

// Builders and readable failure output for the moodboard geometry tests.

#include "data/tables.h"
#include "models/board/board_item.h"

#include <QString>

#include <ostream>

namespace tavrin::models {

inline void PrintTo(const CanvasPoint& p, std::ostream* os)
{
    *os << '(' << p.x << ", " << p.y << ')';
}

inline void PrintTo(const BoardRect& r, std::ostream* os)
{
    *os << '(' << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ')';
}

inline void PrintTo(const BoardPlacement& p, std::ostream* os)
{
    *os << p.id.toStdString() << '@';
    PrintTo(p.position, os);
}

} // namespace tavrin::models

namespace tavrin::test {

// kind is the name as text, in the form BoardItemKindX::toName gives, and not the enum value.
inline data::BoardItem boardCard(const QString& id, double x, double y, double w, double h, qint64 z = 0,
                                 const QString& kind = QStringLiteral("note"))
{
    data::BoardItem c;
    c.id = id;
    c.kind = kind;
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    c.z = z;
    return c;
}

// The two end ids are stored as given, without a check that such items exist.
inline data::BoardConnection boardString(const QString& id, const QString& from, const QString& to,
                                         const QString& style = QStringLiteral("bezier"))
{
    data::BoardConnection c;
    c.id = id;
    c.fromItemId = from;
    c.toItemId = to;
    c.style = style;
    return c;
}

} // namespace tavrin::test
