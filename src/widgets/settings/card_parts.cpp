#include "widgets/settings/card_parts.h"

#include "platform/files/app_assets.h"
#include "theme/app_theme.h"
#include "widgets/settings/settings_controls.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <cmath>

namespace tavrin::widgets::settings {

namespace {

constexpr double kSwitchWidth = 34, kSwitchHeight = 20;
constexpr double kBox = 18, kBoxGap = 8;

QFont sized(double px, QFont::Weight weight)
{
    QFont f = theme::AppTheme::bodyFont(px);
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(weight);
    return f;
}

} // namespace

void paintSwitch(QPainter& p, const QRectF& r, bool on, const theme::TavrixColors& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(on ? theme::color(c.accent) : theme::color(c.border), 1));
    p.setBrush(on ? theme::withOpacity(c.accent, 0.85) : theme::withOpacity(c.text, 0.08));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    const double d = r.height() - 6;
    const QPointF knob(on ? r.right() - 3 - d / 2 : r.left() + 3 + d / 2, r.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(on ? theme::color(theme::relativeLuminance(c.accent) > 0.45 ? 0xFF141118 : 0xFFFAF7F2)
                  : theme::color(c.textMuted));
    p.drawEllipse(knob, d / 2, d / 2);
    p.restore();
}

double paintWrapped(QPainter* p, const QRectF& rect, const QString& text, const QFont& font, const QColor& ink)
{
    const QFontMetricsF fm(font);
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

double switchRow(QPainter* p, double width, const QString& title, const QString& detail, bool on,
                 const theme::TavrixColors& c, const theme::TextScale& scale,
                 const std::function<void(const QRectF&)>& hit)
{
    const QFont titleFont = sized(scale.px(12.5), QFont::DemiBold);
    const QFont detailFont = sized(scale.px(11.5), QFont::Normal);
    const QFontMetricsF tm(titleFont);
    const double textW = std::max(40.0, width - kSwitchWidth - 12);
    if (p) {
        p->setFont(titleFont);
        p->setPen(theme::color(c.text));
        p->drawText(QPointF(0, tm.ascent()), title);
    }
    const double h = tm.height() + 2 +
                     paintWrapped(p, QRectF(0, tm.height() + 2, textW, 0), detail, detailFont, theme::color(c.textMuted));
    const QRectF sw(width - kSwitchWidth, (h - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight);
    if (p)
        paintSwitch(*p, sw, on, c);
    hit(QRectF(0, 0, width, h));
    return h;
}

double checkRowHeight(double width, const QString& label, const QFont& font)
{
    const double text = paintWrapped(nullptr, QRectF(0, 0, width - kBox - kBoxGap, 0), label, font, {});
    return std::max(kBox, text) + 8;
}

void paintCheckRow(QPainter& p, const QRectF& rect, bool on, const QString& label, const theme::TavrixColors& c,
                   const QFont& font)
{
    const QRectF box(rect.left(), rect.center().y() - kBox / 2, kBox, kBox);
    paintGlyph(p, box, on ? card_glyph::boxTicked : card_glyph::boxEmpty, theme::color(on ? c.accent : c.textFaint));
    const double left = box.right() + kBoxGap;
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
    p.drawEllipse(QPointF(x, y), 6, 6);
    p.restore();
}

double sliderValueAt(double x, const QRectF& rect, int steps)
{
    if (rect.width() <= 0)
        return 0;
    const double v = std::clamp((x - rect.left()) / rect.width(), 0.0, 1.0);
    return steps > 0 ? std::round(v * steps) / steps : v;
}

QImage previewImage(const QString& key)
{
    static QHash<QString, QImage> cache;
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QImage image;
    if (const std::optional<QByteArray> bytes = files::readAppAsset(key))
        image.loadFromData(*bytes);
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
