#pragma once

// The seven grounds a share card can be drawn on (the task card and the
// recap poster), how each paints behind the card's content, and the
// checkerboard that shows transparency in a sheet without reaching a file.

#include "state/settings/atmosphere_providers.h"
#include "widgets/share/luxe_background.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <variant>

class QPainter;

namespace tavrin::widgets {

struct CardLuxeBackground {
    qint64 index = 0; // read modulo 12
    qint64 seed = 0;

    // The following design, with the seed moved on by 0x9e3779b9 (never
    // reset, so each lap round the designs jitters anew).
    CardLuxeBackground next() const;
    const LuxeCombo& combo() const { return luxeComboAt(index); }
    bool operator==(const CardLuxeBackground&) const = default;
};
struct CardGradientBackground {
    bool operator==(const CardGradientBackground&) const = default;
};
struct CardPatternBackground {
    qint64 seed = 0;
    bool operator==(const CardPatternBackground&) const = default;
};
struct CardGlassBackground {
    qint64 seed = 0;
    bool operator==(const CardGlassBackground&) const = default;
};
struct CardJapanBackground {
    bool operator==(const CardJapanBackground&) const = default;
};
struct CardPhotoBackground {
    QString path;
    bool fromAmbient = false; // blurred, from the ambient scene's still
    bool operator==(const CardPhotoBackground&) const = default;
};
struct CardTransparentBackground {
    bool operator==(const CardTransparentBackground&) const = default;
};

using CardBackground = std::variant<CardLuxeBackground, CardGradientBackground, CardPatternBackground,
                                    CardGlassBackground, CardJapanBackground, CardPhotoBackground,
                                    CardTransparentBackground>;

template <typename T>
bool isBackground(const CardBackground& background)
{
    return std::holds_alternative<T>(background);
}

// The ambient scene's still, blurred, when it has one; else the first luxe
// design with seed 0.
CardBackground defaultCardBackground(const std::optional<state::AmbientBackground>& ambient);
// The clock in microseconds, masked to 31 bits: never negative.
qint64 randomPatternSeed();

// Paints a background behind a card's content: the ground, then the shade
// that keeps white text readable. Keeps the last luxe and photo pictures,
// so repainting the same card does not paint them again.
class CardBackdrop {
public:
    CardBackdrop() = default;

    void paint(QPainter& p, const QRectF& rect, const CardBackground& background, quint32 accent, quint32 teal);

    // Each on its own, for callers that put something between them.
    void paintGround(QPainter& p, const QRectF& rect, const CardBackground& background, quint32 accent,
                     quint32 teal);
    static void paintShade(QPainter& p, const QRectF& rect, const CardBackground& background);

private:
    struct Kept {
        QString key;
        QImage image;
    };
    const QImage& luxe(const QPainter& p, QSizeF size, const CardLuxeBackground& luxe);
    const QImage& photo(const QPainter& p, QSizeF size, const CardPhotoBackground& photo);

    Kept m_luxe;
    Kept m_photo;
};

// The dark checkerboard of 12 px squares that stands for "transparent".
void paintTransparencyChecker(QPainter& p, const QRectF& rect);

// A widget's stand-in for transparency: the checkerboard painted under
// whatever children it holds.
class TransparencyCheckerboard : public QWidget {
    Q_OBJECT
public:
    explicit TransparencyCheckerboard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tavrin::widgets
