#pragma once

// The row of seven swatches above a share card, and its caption: each tap
// gives the sheet a new background record (the photo one after the open
// dialog). The sheet keeps the background; the picker only shows it.

#include "platform/base/async.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/share/card_background.h"

#include <functional>
#include <optional>

namespace tavrin::widgets {

class CardBackgroundPicker : public ConsumerWidget {
    Q_OBJECT
public:
    enum Swatch { luxe, gradient, pattern, glass, japan, photo, transparent, kSwatchCount };

    static constexpr double kSwatchSide = 30;
    static constexpr double kSwatchGap = 8;
    static constexpr double kCaptionGap = 4;
    static constexpr double kCaptionPx = 11;
    static constexpr double kCaptionHeight = 15;

    CardBackgroundPicker(CardBackground current, std::function<void(CardBackground)> onChange,
                         QWidget* parent = nullptr);

    const CardBackground& current() const { return m_current; }
    void setCurrent(CardBackground current);

    // A tap on a swatch: at once, or for the photo after the open dialog.
    void tap(Swatch swatch);
    QRectF swatchRect(Swatch swatch) const;
    QSize sizeHint() const override;

    // What each swatch and the caption say about the current background.
    static QString tooltip(Swatch swatch, const CardBackground& current);
    static QString caption(const CardBackground& current);
    static bool isSelected(Swatch swatch, const CardBackground& current);
    // The record a tap gives; none for the photo, which asks first.
    static std::optional<CardBackground> tapped(Swatch swatch, const CardBackground& current);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<Swatch> swatchAt(QPointF at) const;
    Task<void> pickPhoto();
    void choose(CardBackground next);

    CardBackground m_current;
    std::function<void(CardBackground)> m_onChange;
};

} // namespace tavrin::widgets
