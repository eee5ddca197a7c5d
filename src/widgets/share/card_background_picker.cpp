/*
 * Shows a row of background swatches with a caption beneath and turns clicks into a new
 * CardBackground for the owner. A release finds the swatch under the pointer and goes to tap,
 * which takes the next value from tapped or, for a photo, waits for a file dialog in pickPhoto;
 * both ways end in choose, which stores the value and then calls the owner. The number of a Swatch
 * is at once its place in the row and the index of its kind in the CardBackground variant, so the
 * two orders must stay the same.
 */
#include "widgets/share/card_background_picker.h"

#include "platform/desktop/file_dialogs.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

#include <cmath>

namespace tavrin::widgets {

namespace {

// The texts hold characters beyond ASCII, such as the long dash and the middle dot, so the bytes
// are read as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

using Swatch = CardBackgroundPicker::Swatch;

// The swatch icons, 15 px, drawn in one colour.
void paintIcon(QPainter& p, Swatch swatch, const QRectF& box, const QColor& ink)
{
    // Each icon sets its own pen and brush; the restore at the end keeps them from leaking into
    // the next swatch.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 1.4);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const double r = box.width() / 2;
    switch (swatch) {
    case Swatch::luxe: { // a diamond
        QPainterPath gem;
        gem.moveTo(c + QPointF(-r * 0.9, -r * 0.3));
        gem.lineTo(c + QPointF(-r * 0.45, -r * 0.8));
        gem.lineTo(c + QPointF(r * 0.45, -r * 0.8));
        gem.lineTo(c + QPointF(r * 0.9, -r * 0.3));
        gem.lineTo(c + QPointF(0, r * 0.9));
        gem.closeSubpath();
        // A second subpath for the line across the stone, since closing the outline has ended the
        // first.
        gem.moveTo(c + QPointF(-r * 0.9, -r * 0.3));
        gem.lineTo(c + QPointF(r * 0.9, -r * 0.3));
        p.drawPath(gem);
        break;
    }
    case Swatch::gradient: { // a square fading from ink to nothing
        QLinearGradient fade(box.topLeft(), box.bottomRight());
        fade.setColorAt(0, ink);
        QColor clear = ink;
        clear.setAlphaF(0.1f);
        fade.setColorAt(1, clear);
        // Only the brush fades; the pen set above still draws the whole outline in full ink.
        p.setBrush(fade);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2.5, 2.5);
        break;
    }
    case Swatch::pattern: { // a mosaic of four tiles
        // In a 15 px box half is 6, which leaves 1 px on either side and between the columns. The
        // tiles are 7.8 and 4.2 high on the left and the reverse on the right, so both columns
        // fill the same height.
        const double half = (box.width() - 3) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(box.left() + 1, box.top() + 1, half, half * 1.3), 1.5, 1.5);
        p.drawRoundedRect(QRectF(box.left() + 2 + half, box.top() + 1, half, half * 0.7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(box.left() + 1, box.top() + 2 + half * 1.3, half, half * 0.7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(box.left() + 2 + half, box.top() + 2 + half * 0.7, half, half * 1.3), 1.5, 1.5);
        break;
    }
    case Swatch::glass: { // a blur: dots that shrink outwards
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                // The dots sit at 0.35, 1 and 1.65 times r, that is 2.6, 7.5 and 12.4 px into a 15
                // px box, with the middle one at the centre.
                const QPointF at(box.left() + r * (0.35 + 0.65 * col), box.top() + r * (0.35 + 0.65 * row));
                const double size = (row == 1 && col == 1) ? 2.2 : ((row == 1 || col == 1) ? 1.6 : 1.0);
                p.drawEllipse(at, size, size);
            }
        break;
    }
    case Swatch::japan: { // a circle, its left half dark
        p.drawEllipse(c, r * 0.85, r * 0.85);
        QPainterPath half;
        half.moveTo(c);
        // Qt counts angles anticlockwise from three o'clock, so starting at 90 and sweeping 180
        // runs from the top through the left to the bottom.
        half.arcTo(QRectF(c.x() - r * 0.85, c.y() - r * 0.85, r * 1.7, r * 1.7), 90, 180);
        half.closeSubpath();
        p.fillPath(half, ink);
        break;
    }
    case Swatch::photo: { // a picture: a frame, a hill and a sun
        const QRectF frame = box.adjusted(1, 2, -1, -2);
        p.drawRoundedRect(frame, 2, 2);
        QPainterPath hill;
        hill.moveTo(frame.left() + 1, frame.bottom() - 1);
        hill.lineTo(frame.left() + frame.width() * 0.4, frame.top() + frame.height() * 0.45);
        hill.lineTo(frame.left() + frame.width() * 0.65, frame.top() + frame.height() * 0.7);
        hill.lineTo(frame.left() + frame.width() * 0.78, frame.top() + frame.height() * 0.58);
        hill.lineTo(frame.right() - 1, frame.bottom() - 1);
        p.drawPath(hill);
        // Set only after the hill is drawn: drawPath fills open paths too, so an earlier brush
        // would turn the outline into a solid shape.
        p.setBrush(ink);
        p.drawEllipse(QPointF(frame.right() - frame.width() * 0.25, frame.top() + frame.height() * 0.28), 1.3, 1.3);
        break;
    }
    case Swatch::transparent:
        p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 2.5, 2.5);
        break;
    // Not a swatch but the count. Naming it in place of a default lets the compiler warn when a
    // new swatch is left out of the switch.
    case Swatch::kSwatchCount:
        break;
    }
    p.restore();
}

const QStringList& photoExtensions()
{
    static const QStringList list{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")};
    return list;
}

QFont captionFont() { return theme::AppTheme::bodyFont(CardBackgroundPicker::kCaptionPx); }

} // namespace

CardBackgroundPicker::CardBackgroundPicker(CardBackground current, std::function<void(CardBackground)> onChange,
                                           QWidget* parent)
    : ConsumerWidget(parent), m_current(std::move(current)), m_onChange(std::move(onChange))
{
    setObjectName(s("CardBackgroundPicker"));
    // Without tracking, Qt sends move events only while a button is held, and the cursor change in
    // event() would not happen on plain hovering.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the width can stretch. The swatches stay at the left at their fixed size, and the extra
    // room goes to the caption.
    setFixedHeight(sizeHint().height());
}

QSize CardBackgroundPicker::sizeHint() const
{
    // A row of seven swatches has seven sides but six gaps.
    return {int(int(kSwatchCount) * kSwatchSide + (int(kSwatchCount) - 1) * kSwatchGap),
            int(kSwatchSide + kCaptionGap + kCaptionHeight)};
}

void CardBackgroundPicker::setCurrent(CardBackground current)
{
    // The comparison covers the contents as well as the kind, so a new seed or another photo
    // counts as a change. The owner is not called from here, which lets it set the value without
    // hearing its own change back.
    if (current == m_current)
        return;
    m_current = std::move(current);
    update();
}

QRectF CardBackgroundPicker::swatchRect(Swatch swatch) const
{
    return {int(swatch) * (kSwatchSide + kSwatchGap), 0, kSwatchSide, kSwatchSide};
}

std::optional<CardBackgroundPicker::Swatch> CardBackgroundPicker::swatchAt(QPointF at) const
{
    // A point in a gap between swatches or on the caption belongs to none, so it gets no hand
    // cursor and a click there does nothing.
    for (int i = 0; i < kSwatchCount; ++i)
        if (swatchRect(Swatch(i)).contains(at))
            return Swatch(i);
    return std::nullopt;
}

bool CardBackgroundPicker::isSelected(Swatch swatch, const CardBackground& current)
{
    // Holds only while the Swatch values follow the order of the variant's alternatives; adding or
    // moving a kind means changing both.
    return int(current.index()) == int(swatch);
}

QString CardBackgroundPicker::tooltip(Swatch swatch, const CardBackground& current)
{
    switch (swatch) {
    case luxe:
        if (const auto* design = std::get_if<CardLuxeBackground>(&current))
            return s("Next design — ") + design->combo().palette.name;
        return s("Tavrin signature — the default");
    case gradient:
        return s("Your theme's own gradient");
    case pattern:
        // The wording follows the selection, because a tap on the chosen swatch keeps the kind and
        // only draws a new seed.
        return isSelected(pattern, current) ? s("Shuffle the pattern") : s("Generated pattern");
    case glass:
        return isSelected(glass, current) ? s("Shuffle the glass") : s("Glass — soft, blurred colour");
    case japan:
        return s("Modern Japan — indigo-to-vermillion dusk");
    case photo:
        return s("Your own photo");
    case transparent:
        return s("Transparent — drop it onto a photo or video in Instagram/Snapchat yourself");
    case kSwatchCount:
        break;
    }
    return {};
}

QString CardBackgroundPicker::caption(const CardBackground& current)
{
    // The last branch is reached by the gradient alone; a new kind without a branch of its own
    // would get that text too.
    return std::visit(
        [](const auto& b) -> QString {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, CardLuxeBackground>)
                return b.combo().palette.name + s(" · tap again for the next");
            else if constexpr (std::is_same_v<T, CardJapanBackground>)
                return s("Modern Japan");
            else if constexpr (std::is_same_v<T, CardGlassBackground> || std::is_same_v<T, CardPatternBackground>)
                return s("Tap again to reshuffle");
            else if constexpr (std::is_same_v<T, CardTransparentBackground>)
                return s("Transparent sticker");
            else if constexpr (std::is_same_v<T, CardPhotoBackground>)
                return b.fromAmbient ? s("From your ambient scene") : s("Custom photo");
            else
                return s("Your theme");
        },
        current);
}

std::optional<CardBackground> CardBackgroundPicker::tapped(Swatch swatch, const CardBackground& current)
{
    // Works out the value without touching the picker. From another kind, luxe starts at index 0
    // with seed 0, and each further tap moves on through next(); leaving luxe and coming back
    // starts over. Pattern and glass take a fresh seed on every tap. A photo has no value yet, as
    // the file must be picked first, so it yields nothing.
    switch (swatch) {
    case luxe:
        if (const auto* design = std::get_if<CardLuxeBackground>(&current))
            return design->next();
        return CardLuxeBackground{0, 0};
    case gradient:
        return CardGradientBackground{};
    case pattern:
        return CardPatternBackground{randomPatternSeed()};
    case glass:
        return CardGlassBackground{randomPatternSeed()};
    case japan:
        return CardJapanBackground{};
    case transparent:
        return CardTransparentBackground{};
    case photo:
    case kSwatchCount:
        break;
    }
    return std::nullopt;
}

void CardBackgroundPicker::choose(CardBackground next)
{
    // The value is stored before the owner hears of it, so an owner that reads or rebuilds the
    // picker finds the new choice. The call below is made even when the value equals the old one,
    // as when the gradient is tapped twice.
    setCurrent(next);
    if (m_onChange) {
        const auto onChange = m_onChange; // the owner may rebuild this picker
        // Has to stay the last step: the picker may be gone when this returns, and the local copy
        // keeps the function alive while it runs.
        onChange(std::move(next));
    }
}

void CardBackgroundPicker::tap(Swatch swatch)
{
    if (swatch == photo) {
        fireAndLog(s("choosing a background photo"), pickPhoto());
        return;
    }
    if (std::optional<CardBackground> next = tapped(swatch, m_current))
        choose(std::move(*next));
}

Task<void> CardBackgroundPicker::pickPhoto()
{
    // The picker can be deleted while the dialog is open. The QPointer lives in the coroutine and
    // turns null in that case, so it must be tested after the wait before any member is used.
    QPointer<CardBackgroundPicker> self(this);
    const QStringList picked = co_await desktop::FileDialogs::current()->open(
        desktop::OpenRequest{s("Choose a background photo"), photoExtensions(), false});
    // An empty list, or an empty first path, leaves the present background as it is.
    if (!self || picked.isEmpty() || picked.first().isEmpty())
        co_return;
    // False marks the photo as the user's own: CardBackdrop paints it without the blur, and the
    // caption reads "Custom photo".
    self->choose(CardPhotoBackground{picked.first(), false});
}

bool CardBackgroundPicker::event(QEvent* event)
{
    // Handled here because the text depends on the swatch under the pointer and on the current
    // choice, which one fixed tooltip for the widget could not show. Given the swatch's rectangle,
    // Qt hides the tip once the pointer leaves it.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<Swatch> swatch = swatchAt(help->pos()))
            QToolTip::showText(help->globalPos(), tooltip(*swatch, m_current), this,
                               swatchRect(*swatch).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The event still goes on to the base class below; only the cursor is set here.
        setCursor(swatchAt(move->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return ConsumerWidget::event(event);
}

void CardBackgroundPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The swatch is looked up where the button is let go, not where it was pressed.
    if (const std::optional<Swatch> swatch = swatchAt(event->position()))
        tap(*swatch);
}

void CardBackgroundPicker::paintEvent(QPaintEvent*)
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kSwatchCount; ++i) {
        const Swatch swatch = Swatch(i);
        const QRectF box = swatchRect(swatch);
        const bool selected = isSelected(swatch, m_current);
        p.setPen(QPen(theme::color(selected ? colors.accent : colors.border), 1));
        p.setBrush(selected ? QBrush(theme::withOpacity(colors.accent, 0.16)) : QBrush(Qt::NoBrush));
        // The half pixel inset puts the middle of the 1 px pen on pixel centres, so the border
        // stays crisp and inside the box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QRectF icon(box.center().x() - 7.5, box.center().y() - 7.5, 15, 15);
        paintIcon(p, swatch, icon, theme::color(selected ? colors.accent : colors.textMuted));
    }
    const QFont font = captionFont();
    p.setFont(font);
    p.setPen(theme::color(colors.textFaint));
    // The caption may use the whole width of the widget, not just that of the row, and is cut with
    // an ellipsis when a long design name does not fit.
    const QRectF line(0, kSwatchSide + kCaptionGap, width(), kCaptionHeight);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(caption(m_current), Qt::ElideRight, line.width()));
}

} // namespace tavrin::widgets
