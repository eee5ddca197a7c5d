/*
 * Measures and paints the small pieces that settings cards are built from, and turns pointer
 * positions back into slider values. The row functions run the same geometry with or without a
 * painter: a null one yields the height and the hit rects, a real one also draws at those places,
 * so one routine serves sizing, taps and painting. Colours and fonts come in as arguments. The
 * other helpers reach the repository through the view's scope, keep decoded preview images for the
 * whole run, and build simple column widgets.
 */
#include "widgets/settings/card_parts.h"

#include "platform/files/app_assets.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository_provider.h"
#include "theme/app_theme.h"
#include "widgets/settings/settings_controls.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::widgets::settings {

namespace {

constexpr double kSwitchWidth = 34, kSwitchHeight = 20;
constexpr double kBox = 18, kBoxGap = 8;

} // namespace

QFont cardFont(double px, QFont::Weight weight, const std::optional<QString>& family)
{
    QFont f = theme::AppTheme::bodyFont(px);
    if (family)
        f.setFamily(*family);
    // Qt needs a whole pixel size above zero, so the size is rounded and held at 1 or more: 12.5
    // gives 13 and 0.3 gives 1.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(weight);
    return f;
}

QString elidedTo(const QString& text, const QFont& font, double width)
{
    // A row narrower than its fixed parts can leave a negative width, which counts as zero here.
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

std::shared_ptr<state::TaskRepository> repositoryOf(QWidget* view)
{
    return ProviderScope::of(view).container().read(state::taskRepositoryProvider);
}

void storeCompanionSettings(QWidget* view, const char* what, std::function<void(models::CompanionSettings&)> change)
{
    // The change is handed over and not awaited, so it must own what it captures rather than refer
    // to the caller's locals.
    fireAndLog(QString::fromUtf8(what), repositoryOf(view)->updateCompanionSettings(std::move(change)));
}

namespace {

// Sizes all controls first, wraps them, then paints and reports each in list order. Rects and
// controls are paired by index, so wrapRow has to keep the order of the sizes.
template <typename Control, typename Size, typename Paint>
double controlRow(const QList<Control>& controls, double width, double y, Size size, Paint paint,
                  const std::function<void(const Control&, const QRectF&)>& hit)
{
    QList<QSizeF> sizes;
    for (const Control& control : controls)
        sizes.append(size(control));
    const QList<QRectF> rects = wrapRow(sizes, width, 8);
    // Starting from y makes an empty list return y, so what follows moves by nothing.
    double bottom = y;
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF r = rects[i].translated(0, y);
        paint(controls[i], r);
        hit(controls[i], r);
        bottom = std::max(bottom, r.bottom());
    }
    return bottom;
}

} // namespace

double chipRowAt(QPainter* p, const QList<PolicyChip>& chips, double width, double y, const theme::TavrixColors& c,
                 const ControlFonts& fonts, const std::function<void(const PolicyChip&, const QRectF&)>& hit)
{
    // Hits are reported with a null painter too, so a measuring pass is enough to make the chips
    // tappable.
    return controlRow(
        chips, width, y, [&](const PolicyChip& chip) { return sizeOf(chip, fonts, width); },
        [&](const PolicyChip& chip, const QRectF& r) {
            if (p)
                paintPolicyChip(*p, r, chip, c, fonts);
        },
        hit);
}

double buttonRowAt(QPainter* p, const QList<Btn>& buttons, double width, double y, const theme::TavrixColors& c,
                   const ControlFonts& fonts, const std::function<void(const Btn&, const QRectF&)>& hit)
{
    return controlRow(
        buttons, width, y, [&](const Btn& b) { return sizeOf(b, fonts, width); },
        [&](const Btn& b, const QRectF& r) {
            if (p)
                paintBtn(*p, r, b, c, fonts);
        },
        hit);
}

QWidget* stackedCard(QWidget* parent, const QString& name, const std::function<QList<QWidget*>(QWidget* body)>& make)
{
    auto* body = new QWidget(parent);
    body->setObjectName(name);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The body and its layout exist before the parts are made, so each part can take the body as
    // its parent; list order is top to bottom.
    for (QWidget* part : make(body))
        column->addWidget(part);
    return body;
}

void paintSwitch(QPainter& p, const QRectF& r, bool on, const theme::TavrixColors& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(on ? theme::color(c.accent) : theme::color(c.border), 1));
    p.setBrush(on ? theme::withOpacity(c.accent, 0.85) : theme::withOpacity(c.text, 0.08));
    // The half pixel inset centres the 1 px outline on whole pixels, which keeps it sharp and
    // inside the rect.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    // The knob keeps 3 px from the edges. In a 34 by 20 rect at x 0 it is 14 wide, centred at 10
    // when off and at 24 when on.
    const double d = r.height() - 6;
    const QPointF knob(on ? r.right() - 3 - d / 2 : r.left() + 3 + d / 2, r.center().y());
    p.setPen(Qt::NoPen);
    // A light accent gets a dark knob and a dark accent a light one, so the knob stands out on
    // either.
    p.setBrush(on ? theme::color(theme::relativeLuminance(c.accent) > 0.45 ? 0xFF141118 : 0xFFFAF7F2)
                  : theme::color(c.textMuted));
    p.drawEllipse(knob, d / 2, d / 2);
    p.restore();
}

double paintWrapped(QPainter* p, const QRectF& rect, const QString& text, const QFont& font, const QColor& ink)
{
    const QFontMetricsF fm(font);
    // The rect's own height is ignored, so callers pass 0; the huge height given here keeps long
    // text from being limited. The width is held at 1 or more for rows too narrow for text.
    const QRectF need = fm.boundingRect(QRectF(rect.left(), rect.top(), std::max(1.0, rect.width()), 1e6),
                                        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    if (p) {
        p->setFont(font);
        p->setPen(ink);
        p->drawText(QRectF(rect.left(), rect.top(), rect.width(), need.height()),
                    Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    }
    return need.height();
}

// Works from the origin, so the painter must already be moved to the row's top left, and the rect
// given to `hit` is relative to that corner as well.
double switchRow(QPainter* p, double width, const QString& title, const QString& detail, bool on,
                 const theme::TavrixColors& c, const theme::TextScale& scale,
                 const std::function<void(const QRectF&)>& hit)
{
    const QFont titleFont = cardFont(scale.px(12.5), QFont::DemiBold);
    const QFont detailFont = cardFont(scale.px(11.5));
    const QFontMetricsF tm(titleFont);
    const double textW = std::max(40.0, width - kSwitchWidth - 12);
    if (p) {
        p->setFont(titleFont);
        p->setPen(theme::color(c.text));
        p->drawText(QPointF(0, tm.ascent()), title);
    }
    const double h = tm.height() + 2 +
                     paintWrapped(p, QRectF(0, tm.height() + 2, textW, 0), detail, detailFont, theme::color(c.textMuted));
    // Centred on the full text height: a 16 px title over 30 px of detail gives a row of 48, with
    // the switch starting at 14.
    const QRectF sw(width - kSwitchWidth, (h - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight);
    if (p)
        paintSwitch(*p, sw, on, c);
    hit(QRectF(0, 0, width, h));
    return h;
}

double checkRowHeight(double width, const QString& label, const QFont& font)
{
    const double text = paintWrapped(nullptr, QRectF(0, 0, width - kBox - kBoxGap, 0), label, font, {});
    // The box sets the least height: a 15 px label gives 18 + 8 = 26, a wrapped one of 30 px gives
    // 38.
    return std::max(kBox, text) + 8;
}

void paintCheckRow(QPainter& p, const QRectF& rect, bool on, const QString& label, const theme::TavrixColors& c,
                   const QFont& font)
{
    const QRectF box(rect.left(), rect.center().y() - kBox / 2, kBox, kBox);
    paintGlyph(p, box, on ? card_glyph::boxTicked : card_glyph::boxEmpty, theme::color(on ? c.accent : c.textFaint));
    const double left = box.right() + kBoxGap;
    // Measured first because the label is centred on the row's middle like the box. The font must
    // be the one given to checkRowHeight, or the text may not fit the row.
    const double h = paintWrapped(nullptr, QRectF(left, 0, rect.right() - left, 0), label, font, {});
    paintWrapped(&p, QRectF(left, rect.center().y() - h / 2, rect.right() - left, 0), label, font, theme::color(c.text));
}

void paintSlider(QPainter& p, const QRectF& rect, double value, const theme::TavrixColors& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double v = std::clamp(value, 0.0, 1.0);
    const double y = rect.center().y();
    const double x = rect.left() + v * rect.width();
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(c.border));
    p.drawRoundedRect(QRectF(rect.left(), y - 1.5, rect.width(), 3), 1.5, 1.5);
    p.setBrush(theme::color(c.accent));
    p.drawRoundedRect(QRectF(rect.left(), y - 1.5, x - rect.left(), 3), 1.5, 1.5);
    // The thumb reaches 6 px past the track at either end, so the caller has to leave that room
    // around the rect.
    p.drawEllipse(QPointF(x, y), 6, 6);
    p.restore();
}

double sliderValueAt(double x, const QRectF& rect, int steps)
{
    if (rect.width() <= 0)
        return 0;
    const double v = std::clamp((x - rect.left()) / rect.width(), 0.0, 1.0);
    // With 4 steps, x at 70 on a 200 px track from 0 is 0.35, which becomes 1.4, rounds to 1 and
    // returns 0.25.
    return steps > 0 ? std::round(v * steps) / steps : v;
}

QImage previewImage(const QString& key)
{
    // Shared by all callers without a lock, so calls belong on one thread.
    static QHash<QString, QImage> cache;
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QImage image;
    if (const std::optional<QByteArray> bytes = files::readAppAsset(key))
        image.loadFromData(*bytes);
    // A null image is stored too, so a missing or undecodable asset isn't read again at each
    // paint.
    cache.insert(key, image);
    return image;
}

QWidget* labelRow(const QString& text, QWidget* parent)
{
    auto* row = new ControlColumn(parent);
    row->setRows({Label{text}});
    return row;
}

QWidget* dividerRow(QWidget* parent)
{
    auto* row = new ControlColumn(parent);
    row->setRows({GradientDivider{}});
    return row;
}

} // namespace tavrin::widgets::settings
