/*
 * Cuts a field's text down to one short line, keeps that line laid out in a QStaticText slot, and
 * draws it or a hint into a field's box. setShownLine() fills the slot ahead of painting, so
 * paintFieldLine() only draws what is already stored.
 */
#include "widgets/inspector/page_blocks/painted_line.h"

#include <QPainter>

#include <algorithm>

namespace tavrin::widgets::page_blocks {

namespace {

// Far more characters than the widest painted field (260) shows at 11 px.
constexpr qsizetype kShownChars = 400;
// A block field's document margin.
constexpr int kMargin = 1;

} // namespace

QString shownLine(const QString& text)
{
    qsizetype end = text.size();
    const qsizetype scan = std::min(end, kShownChars + 1);
    for (qsizetype i = 0; i < scan; ++i) {
        const QChar ch = text[i];
        if (ch == u'\n' || ch == u'\r' || ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator) {
            end = i;
            break;
        }
    }
    if (end > kShownChars) {
        end = kShownChars;
        // A cut at 400 can split a surrogate pair: with its high half at index 399, the line ends
        // at 399 characters.
        if (text[end - 1].isHighSurrogate())
            --end;
    }
    return end == text.size() ? text : text.left(end);
}

void setShownLine(QStaticText& slot, const QString& text)
{
    const QString line = shownLine(text);
    if (slot.text() == line)
        return;
    // The default AutoText would treat text that looks like markup as rich text.
    slot.setTextFormat(Qt::PlainText);
    slot.setText(line);
}

void paintFieldLine(QPainter& painter, const QRect& box, const QStaticText& line)
{
    if (line.text().isEmpty())
        return;
    painter.setClipRect(box);
    painter.drawStaticText(QPointF(box.left() + kMargin, box.top() + kMargin), line);
}

void paintFieldHint(QPainter& painter, const QRect& box, const QString& hint)
{
    painter.setClipRect(box);
    painter.drawText(box.adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::AlignLeft | Qt::AlignTop, hint);
}

} // namespace tavrin::widgets::page_blocks
