/*
 * Draws a glyph in the pack's tint or else its own colour: rebuild() settles m_shown, and
 * paintEvent() hands it to the glyph callback with the widget's whole box.
 */
#include "widgets/theme/themed_icon.h"

#include "theme/chrome_tint.h"

#include <QPainter>

namespace tavrin::widgets {

ThemedIcon::ThemedIcon(IconGlyph glyph, int size, quint32 color, QWidget* parent)
    : ConsumerWidget(parent), m_glyph(std::move(glyph)), m_color(color), m_shown(QColor::fromRgba(color))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThemedIcon::setColor(quint32 color)
{
    m_color = color;
    // Goes through rebuild() because a pack's tint still wins over the new colour.
    requestRebuild();
}

void ThemedIcon::rebuild()
{
    // The pack's tint follows the coat as the accents do.
    m_shown = QColor::fromRgba(watch(theme::iconTintProvider).value_or(m_color));
    update();
}

void ThemedIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_glyph(p, QRectF(rect()), m_shown);
}

} // namespace tavrin::widgets
