#pragma once

// The brand on every share card: the script wordmark over the card's middle
// (CardMark) and the signature with a hairline near the foot
// (CardSignature), which the sheets' "Tavrin mark" switch shows or hides
// through the nearest CardMarkScope above the card.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;
class QPainterPath;

namespace tavrin::widgets {

// Fills path in color over a soft shadow offset by `offset` and blurred by
// a blur radius of `blur` (a sigma of blur / sqrt(3) + 0.5).
void fillWithShadow(QPainter& p, const QPainterPath& path, const QColor& color, const QColor& shadow,
                    QPointF offset, double blur);

// "tavrin" in the script face, italic, white at 95 % with a soft drop
// shadow, on one line. Painted only: it takes no input.
class CardMark {
public:
    explicit CardMark(double fontSize) : m_size(fontSize) {}

    double fontSize() const { return m_size; }
    QFont font() const;
    // One line at a line height of 1.05.
    QSizeF size() const;
    // Centred across area; alignY from -1 (top) to 1 (bottom), as the
    // space left over is shared.
    void paint(QPainter& p, const QRectF& area, double alignY) const;

private:
    double m_size;
};

// Holds whether the signatures of the cards inside it show. A card finds
// the nearest one among its parents; none counts as shown.
class CardMarkScope : public QWidget {
    Q_OBJECT
public:
    explicit CardMarkScope(bool shown, QWidget* parent = nullptr);

    bool shown() const { return m_shown; }
    // Repaints what lies inside only when the value changes.
    void setShown(bool shown);

    static bool shownOf(const QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_shown;
};

// The signature image, made once per run on first use and shared; null
// when it could not be made (then every signature shows nothing).
const QImage& cardSignatureImage();
// How many times the image has been made this run (once at most).
int cardSignatureLoads();

// The signature 34 px tall, 4 px, then a hairline 96 x 0.7 fading out at
// both ends in the hairline colour.
class CardSignature {
public:
    explicit CardSignature(QColor hairline = Qt::white) : m_hairline(hairline) {}

    // Nothing when hidden or without the image.
    QSizeF size(bool shown) const;
    // Centred across box, from its top.
    void paint(QPainter& p, const QRectF& box, bool shown) const;

    static constexpr double kImageHeight = 34;
    static constexpr double kGap = 4;
    static constexpr double kHairlineWidth = 96;
    static constexpr double kHairlineHeight = 0.7;

private:
    QColor m_hairline;
};

} // namespace tavrin::widgets
