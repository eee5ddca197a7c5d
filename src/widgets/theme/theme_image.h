#pragma once

// One theme image in a box: an app asset or a pack's file covers the box; a
// network image is shown whole, centred, and shrunk only when it is larger
// than the box. An image that cannot be loaded leaves the box empty.

#include "theme/theme_pack.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace tavrin::widgets {

class ThemeImage : public QWidget {
    Q_OBJECT

public:
    // `cacheWidth`: the width to decode at (the picker's cards ask for 480);
    // none for full size. Throws BadState for an unset reference.
    ThemeImage(theme::ThemeImageRef image, std::optional<int> cacheWidth = std::nullopt, QWidget* parent = nullptr);

    // Whether an image is shown now (false while a network image is on its
    // way, or when it could not be loaded).
    bool showsImage() const { return !current().isNull(); }
    // Where the image is drawn in a box of `box`'s size, for an image of
    // `image` px.
    QRectF placement(const QSizeF& image, const QRectF& box) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage current() const;
    bool isNetwork() const;

    theme::ThemeImageRef m_ref;
    int m_cacheWidth;
};

} // namespace tavrin::widgets
