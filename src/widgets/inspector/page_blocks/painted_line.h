#pragma once

// One-line text fields drawn in place of live ones: an editor paints the
// text of every field but the one being edited, looking as the field over
// that box would.

#include <QRect>
#include <QStaticText>
#include <QString>

QT_FORWARD_DECLARE_CLASS(QPainter)

namespace tavrin::widgets::page_blocks {

// What a painted one-line field shows of its text: the first line, cut
// long before it could outgrow any such field.
QString shownLine(const QString& text);

// Keeps the slot's line for the text; it is laid out again only when the
// shown line changed.
void setShownLine(QStaticText& slot, const QString& text);

// The line inside a field's box, at the field's document margin, clipped
// to the box, in the painter's font and pen. The clip is left set.
void paintFieldLine(QPainter& painter, const QRect& box, const QStaticText& line);

// An empty field's hint, where the field draws its placeholder.
void paintFieldHint(QPainter& painter, const QRect& box, const QString& hint);

} // namespace tavrin::widgets::page_blocks
