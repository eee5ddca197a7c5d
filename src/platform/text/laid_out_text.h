#pragma once

// Text drawn as QPainter::drawText draws it, from lines laid out once and
// kept: painters that repaint the same labels many times a second (over a
// moving backdrop) then only draw glyphs, without shaping them again. The
// kept lines are few (the least recently drawn go first) and belong to the
// UI thread; a call from another thread draws the plain way.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace tavrin {

// At most this many lines, and as many elisions and widths, are kept.
inline constexpr int kLaidOutTextLimit = 512;

// As p.drawText(rect, flags, text) with the painter's font and pen. Lines
// with breaks, tabs or mnemonics, word wrap, right alignment, an underlined
// or struck font or a right-to-left painter are drawn the plain way.
void drawLaidOutText(QPainter& p, const QRectF& rect, int flags, const QString& text);
// As p.drawText(baseline, text).
void drawLaidOutText(QPainter& p, const QPointF& baseline, const QString& text);
// As QFontMetricsF(font).horizontalAdvance(text).
double laidOutAdvance(const QFont& font, const QString& text);
// As QFontMetricsF(font).elidedText(text, Qt::ElideRight, width).
QString laidOutElided(const QString& text, const QFont& font, double width);

// How many lines are kept now, and dropping them all (tests).
int laidOutTextKept();
void clearLaidOutText();

} // namespace tavrin
