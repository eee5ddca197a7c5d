#pragma once

// An icon in the pack's icon tint, or in its own colour when the pack has
// none.

#include "widgets/common/consumer_widget.h"

#include <QColor>

#include <functional>

namespace tavrin::widgets {

// Draws a glyph in one colour into a square box.
using IconGlyph = std::function<void(QPainter& painter, const QRectF& box, const QColor& color)>;

class ThemedIcon : public ConsumerWidget {
    Q_OBJECT

public:
    ThemedIcon(IconGlyph glyph, int size, quint32 color, QWidget* parent = nullptr);

    void setColor(quint32 color);
    // The colour drawn now.
    QColor shownColor() const { return m_shown; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    IconGlyph m_glyph;
    quint32 m_color;
    QColor m_shown;
};

} // namespace tavrin::widgets
