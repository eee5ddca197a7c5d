/*
 * Lays out, paints and hit-tests the rows of a settings card, and frames such a body under a
 * title. ControlColumn::layOut walks the rows from top to bottom and returns their height; given a
 * painter it also draws, and given a hit list it also records what can be tapped, so size, picture
 * and targets come from the same arithmetic. New rows or a new width must refill the hit list,
 * because painting leaves it alone. A body whose height changes reaches its card through a layout
 * request, which the card passes upwards before it places the body again.
 */
#include "widgets/settings/settings_controls.h"

#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/ui_metrics.h"
#include "widgets/toolbar/toolbar_parts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets::settings {

namespace {

constexpr double kControlHeight = 30;
constexpr double kIconSize = 16;
constexpr double kPadX = 10;
constexpr double kIconGap = 6;
constexpr double kRadius = 9;
constexpr double kInfoHeight = 24;

// QFont takes whole pixels above zero, so the size is rounded and held to at least 1: 12.5 becomes
// 13 and 10.5 becomes 11. Sizes are measured with the rounded font, the one that is drawn.
QFont sized(double px, QFont::Weight weight)
{
    QFont f = theme::AppTheme::bodyFont(px);
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(weight);
    return f;
}

double advance(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// A box narrower than its padding can give a negative width, which counts as zero here.
QString elide(const QString& text, const QFont& font, double width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

// The outline shared by buttons and unselected chips.
QColor neutralOutline(const theme::TavrixColors& c) { return theme::color(c.border); }

// In a rect 100 px wide at x = 0 the icon takes 10 to 26 and the label 32 to 90, which leaves it
// 58 px before it is elided. The painter's font and pen stay changed afterwards; the callers save
// and restore around the call.
void paintIconAndLabel(QPainter& p, const QRectF& rect, Glyph icon, const QString& label, const QColor& iconInk,
                       const QColor& labelInk, const QFont& font)
{
    const QRectF iconBox(rect.left() + kPadX, rect.center().y() - kIconSize / 2, kIconSize, kIconSize);
    paintGlyph(p, iconBox, icon, iconInk);
    const double textLeft = iconBox.right() + kIconGap;
    const QRectF textBox(textLeft, rect.top(), std::max(0.0, rect.right() - kPadX - textLeft), rect.height());
    p.setFont(font);
    p.setPen(labelInk);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elide(label, font, textBox.width()));
}

// The box is made so tall that the width alone decides where the text wraps. The width is at least
// 1 px, so a column squeezed to nothing still gives a usable box.
double paragraphHeight(const QString& text, const QFont& font, double width)
{
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text).height();
}

// Two controls with the same label under one heading get the same key, so labels have to differ
// there if a lookup by key is to tell them apart.
QString keyOf(const QString& heading, const QString& label)
{
    return heading.isEmpty() ? label : heading + QLatin1Char('/') + label;
}

} // namespace

ControlFonts controlFonts(const theme::TextScale& scale)
{
    ControlFonts f;
    f.label = sized(scale.px(10.5), QFont::DemiBold);
    // The spacing is absolute: it stays 0.8 px whatever the text scale, while the letters grow.
    f.label.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    f.control = sized(scale.px(12.5), QFont::Medium);
    f.text = sized(scale.px(12.5), QFont::Normal);
    return f;
}

QSizeF sizeOf(const Btn& button, const ControlFonts& fonts, double maxWidth)
{
    // The sum mirrors the insets of paintIconAndLabel, so both must change together. A label 50 px
    // long gives 10 + 16 + 6 + 50 + 10 = 92. Rounding the advance up keeps a fraction of a pixel
    // from eliding a label that fits.
    const double w = kPadX + kIconSize + kIconGap + std::ceil(advance(fonts.control, button.label)) + kPadX;
    return {std::min(w, maxWidth), kControlHeight};
}

QSizeF sizeOf(const PolicyChip& chip, const ControlFonts& fonts, double maxWidth)
{
    const double w = kPadX + kIconSize + kIconGap + std::ceil(advance(fonts.control, chip.label)) + kPadX;
    return {std::min(w, maxWidth), kControlHeight};
}

// Sets the painter's font and pen without restoring them, so whatever is drawn next has to set its
// own.
void paintLabel(QPainter& p, const QRectF& rect, const QString& text, const theme::TavrixColors& c,
                const ControlFonts& fonts)
{
    p.setFont(fonts.label);
    p.setPen(theme::color(c.textFaint));
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elide(text, fonts.label, rect.width()));
}

void paintBtn(QPainter& p, const QRectF& rect, const Btn& button, const theme::TavrixColors& c,
              const ControlFonts& fonts, bool hovered)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = theme::color(button.danger ? c.danger : c.textMuted);
    p.setPen(QPen(neutralOutline(c), 1));
    // The danger colour reaches the ink and the hover wash, while the outline stays neutral in
    // both cases.
    p.setBrush(hovered ? theme::withOpacity(button.danger ? c.danger : c.text, 0.06) : QColor(Qt::transparent));
    // A 1 px pen is centred on its path; moving the path in by half a pixel keeps the stroke
    // inside the rect and on whole pixels.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    paintIconAndLabel(p, rect, button.icon, button.label, ink, ink, fonts.control);
    p.restore();
}

void paintPolicyChip(QPainter& p, const QRectF& rect, const PolicyChip& chip, const theme::TavrixColors& c,
                     const ControlFonts& fonts, bool hovered)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    // A selected chip looks the same hovered or not; the hover wash belongs to the other branch.
    if (chip.selected) {
        p.setPen(QPen(theme::withOpacity(c.accent, 0.5), 1));
        p.setBrush(theme::withOpacity(c.accent, 0.16));
        p.drawRoundedRect(frame, kRadius, kRadius);
        const QColor ink = theme::color(c.accent);
        paintIconAndLabel(p, rect, settings_glyph::radioOn, chip.label, ink, ink, fonts.control);
    } else {
        p.setPen(QPen(neutralOutline(c), 1));
        p.setBrush(hovered ? theme::withOpacity(c.text, 0.06) : QColor(Qt::transparent));
        p.drawRoundedRect(frame, kRadius, kRadius);
        paintIconAndLabel(p, rect, settings_glyph::radioOff, chip.label, theme::color(c.textFaint),
                          theme::color(c.textMuted), fonts.control);
    }
    p.restore();
}

void paintGradientDivider(QPainter& p, const QRectF& rect, const theme::TavrixColors& c)
{
    QLinearGradient g(rect.left(), 0, rect.right(), 0);
    g.setColorAt(0, theme::withOpacity(c.border, 0));
    g.setColorAt(0.5, theme::color(c.border));
    g.setColorAt(1, theme::withOpacity(c.border, 0));
    // In the 9 px band that layOut gives a divider at y = 0, the centre is 4.5 and the line fills
    // 4 to 5.
    const double y = rect.center().y();
    p.fillRect(QRectF(rect.left(), y - 0.5, rect.width(), 1), g);
}

// Returns one rect per size in the same order, which lets callers pair rects and controls by
// index. With width 200 and gap 8, items 90, 90 and 60 wide and 30 high go to x = 0 and x = 98 on
// the first line; the third would end at 256, so it starts a line at y = 38.
QList<QRectF> wrapRow(const QList<QSizeF>& sizes, double width, double gap)
{
    QList<QRectF> out;
    double x = 0, y = 0, lineHeight = 0;
    for (const QSizeF& size : sizes) {
        const double w = std::min(size.width(), std::max(0.0, width));
        // The test for x > 0 keeps the first item of a line from wrapping, which would otherwise
        // leave an empty line above an item as wide as the row.
        if (x > 0 && x + w > width) {
            x = 0;
            y += lineHeight + gap;
            lineHeight = 0;
        }
        out.append(QRectF(x, y, w, size.height()));
        x += w + gap;
        // The tallest item sets the line's height, so a wrapped line clears items of mixed
        // heights.
        lineHeight = std::max(lineHeight, size.height());
    }
    return out;
}

// ---- the body ----

ControlColumn::ControlColumn(QWidget* parent) : ConsumerWidget(parent), m_colors(theme::TavrixColors::dark())
{
    // Without tracking, moves arrive only while a button is held, and hovering would go unseen.
    setMouseTracking(true);
    // A press on a button or chip takes the focus out of a card's text
    // field, as a tap on a control does, so that Escape then closes.
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The hits are rebuilt before this returns, so a lookup or tap right afterwards already meets the
// new rows.
void ControlColumn::setRows(QList<ControlRow> rows)
{
    m_rows = std::move(rows);
    relayout();
}

// With neither painter nor hit list, layOut only measures. Rounding up keeps the last row from
// losing part of a pixel.
int ControlColumn::heightForWidth(int width) const { return int(std::ceil(layOut(width, nullptr, nullptr))); }

QSize ControlColumn::sizeHint() const
{
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

QSize ControlColumn::minimumSizeHint() const { return {120, 0}; }

// Colours play no part in the sizes, so a new palette needs a repaint and no new layout.
void ControlColumn::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    update();
}

// The hits are cleared first because layOut appends to the list. updateGeometry then makes Qt post
// a layout request to a visible parent that has no layout object, which is how SettingsSectionCard
// learns of the new height.
void ControlColumn::relayout()
{
    m_hits.clear();
    layOut(width(), nullptr, &m_hits);
    updateGeometry();
    update();
}

// The painting and measuring branches share each height, so a row's advance of y must not depend
// on whether a painter or a hit list was given; otherwise the taps would drift from the picture.
double ControlColumn::layOut(double width, QPainter* p, HitRects* hits) const
{
    const ControlFonts fonts = controlFonts(theme::textScaleOf(this));
    const auto& c = m_colors;
    auto hovered = [this](const QRectF& r) { return m_hover && r.contains(*m_hover); };
    auto addHit = [hits](QString key, QRectF rect, QString tip, std::function<void()> tapped) {
        if (hits)
            hits->add({std::move(key), rect, std::move(tip), std::move(tapped)});
    };
    // Holds the text of the latest Label and goes into the key of each control after it, across
    // dividers and paragraphs, until another Label replaces it.
    QString heading;
    double y = 0;
    bool first = true;
    for (const ControlRow& row : m_rows) {
        if (!first)
            y += kRowGap;
        first = false;
        if (const auto* label = std::get_if<Label>(&row)) {
            const double h = QFontMetricsF(fonts.label).height() + 2;
            if (p)
                paintLabel(*p, QRectF(0, y, width, h), label->text, c, fonts);
            heading = label->text;
            y += h;
        } else if (const auto* para = std::get_if<Paragraph>(&row)) {
            const double h = paragraphHeight(para->text, fonts.text, width);
            if (p) {
                p->setFont(fonts.text);
                p->setPen(theme::color(c.textMuted));
                p->drawText(QRectF(0, y, width, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, para->text);
            }
            y += h;
        } else if (const auto* buttons = std::get_if<ButtonRow>(&row)) {
            QList<QSizeF> sizes;
            for (const Btn& b : buttons->buttons)
                sizes.append(sizeOf(b, fonts, width));
            // wrapRow works from (0, 0), so each rect is moved down by y before it is painted or
            // recorded.
            const QList<QRectF> rects = wrapRow(sizes, width);
            // Starting at y means a row without buttons adds no height of its own, though the gap
            // before it stays.
            double bottom = y;
            for (int i = 0; i < rects.size(); ++i) {
                const Btn& b = buttons->buttons[i];
                const QRectF r = rects[i].translated(0, y);
                if (p)
                    paintBtn(*p, r, b, c, fonts, hovered(r));
                // Compares the laid-out width with the natural one. A button that needs 300 px in
                // a column of 200 comes out 200 wide, so its full label becomes the tooltip; one
                // that fits gets none.
                const bool cut = r.width() < sizeOf(b, fonts).width();
                addHit(keyOf(heading, b.label), r, cut ? b.label : QString(), b.action);
                bottom = std::max(bottom, r.bottom());
            }
            y = bottom;
        } else if (const auto* chips = std::get_if<ChipRow>(&row)) {
            QList<QSizeF> sizes;
            for (const PolicyChip& chip : chips->chips)
                sizes.append(sizeOf(chip, fonts, width));
            const QList<QRectF> rects = wrapRow(sizes, width);
            double bottom = y;
            for (int i = 0; i < rects.size(); ++i) {
                const PolicyChip& chip = chips->chips[i];
                const QRectF r = rects[i].translated(0, y);
                if (p)
                    paintPolicyChip(*p, r, chip, c, fonts, hovered(r));
                addHit(keyOf(heading, chip.label), r, QString(), chip.action);
                bottom = std::max(bottom, r.bottom());
            }
            y = bottom;
        } else if (std::holds_alternative<GradientDivider>(row)) {
            if (p)
                paintGradientDivider(*p, QRectF(0, y, width, 9), c);
            y += 9;
        } else if (const auto* line = std::get_if<InfoLine>(&row)) {
            // An empty link label gives a width of 0, and then no link is drawn or recorded. In a
            // column of 400 with a label 60 px long, the link takes 68 and the text 400 - 24 - 68
            // - 8 = 300.
            const double linkWidth = line->linkLabel.isEmpty() ? 0 : std::ceil(advance(fonts.control, line->linkLabel)) + 8;
            const double textLeft = kIconSize + 8;
            const double textWidth = std::max(0.0, width - textLeft - linkWidth - 8);
            // The text may wrap to several lines; the icon and the link are then centred on the
            // taller row.
            const double h = std::max(kInfoHeight, paragraphHeight(line->text, fonts.text, textWidth));
            if (p) {
                paintGlyph(*p, QRectF(0, y + (h - kIconSize) / 2, kIconSize, kIconSize), line->icon,
                           theme::color(c.textMuted));
                p->setFont(fonts.text);
                p->setPen(theme::color(c.textMuted));
                p->drawText(QRectF(textLeft, y, textWidth, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                            line->text);
            }
            if (linkWidth > 0) {
                const QRectF r(width - linkWidth, y + (h - kInfoHeight) / 2, linkWidth, kInfoHeight);
                if (p) {
                    p->setFont(fonts.control);
                    p->setPen(theme::color(hovered(r) ? c.text : c.accent));
                    p->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, line->linkLabel);
                }
                addHit(keyOf(heading, line->linkLabel), r, QString(), line->onLink);
            }
            y += h;
        } else if (const auto* spread = std::get_if<SpreadRow>(&row)) {
            QList<QSizeF> sizes;
            const QFont lead = fonts.control;
            // The leading text is item 0, so rects[0] exists even without buttons, and the button
            // for rects[i] is buttons[i - 1].
            sizes.append(QSizeF(std::ceil(advance(lead, spread->leading)), kControlHeight));
            double total = sizes.first().width();
            for (const Btn& b : spread->buttons) {
                sizes.append(sizeOf(b, fonts, width));
                // The 8 has to match wrapRow's default gap, since the total decides whether
                // everything stood on one line.
                total += 8 + sizes.last().width();
            }
            QList<QRectF> rects = wrapRow(sizes, width);
            // On one line the buttons go to the far end.
            if (total <= width && rects.size() > 1) {
                double x = width;
                // Goes from the last button back and stops before the leading text. With width
                // 400, text 60 and buttons 120 and 100, the total is 296; the last button moves to
                // x = 300 and the one before it to 172.
                for (qsizetype i = rects.size() - 1; i >= 1; --i) {
                    x -= rects[i].width();
                    rects[i].moveLeft(x);
                    x -= 8;
                }
            }
            double bottom = y;
            if (p) {
                p->setFont(lead);
                p->setPen(theme::color(c.textFaint));
                p->drawText(rects[0].translated(0, y), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                            spread->leading);
            }
            for (int i = 1; i < rects.size(); ++i) {
                const Btn& b = spread->buttons[i - 1];
                const QRectF r = rects[i].translated(0, y);
                if (p)
                    paintBtn(*p, r, b, c, fonts, hovered(r));
                addHit(keyOf(heading, b.label), r, QString(), b.action);
                bottom = std::max(bottom, r.bottom());
            }
            // The leading text counts too, so the row keeps its height when there are no buttons.
            y = std::max(bottom, rects[0].translated(0, y).bottom());
        }
    }
    return y;
}

void ControlColumn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    layOut(width(), &p, nullptr);
}

// Another width can wrap the rows differently, so the hits are refilled. Unlike relayout this asks
// for no new geometry, because the parent has just set it.
void ControlColumn::resizeEvent(QResizeEvent*)
{
    m_hits.clear();
    layOut(width(), nullptr, &m_hits);
}

void ControlColumn::mousePressEvent(QMouseEvent* event)
{
    m_hits.press(event);
}

void ControlColumn::mouseReleaseEvent(QMouseEvent* event)
{
    m_hits.release(event);
}

void ControlColumn::mouseMoveEvent(QMouseEvent* event)
{
    // The position is kept, not the control under it: layOut tests it against the rects at paint
    // time, so the wash lands correctly even if the rows change under a still pointer.
    m_hover = event->position();
    setCursor(m_hits.activeAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ControlColumn::leaveEvent(QEvent*)
{
    m_hover.reset();
    update();
}

bool ControlColumn::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit* h = m_hits.at(help->pos());
        if (h && !h->tooltip.isEmpty()) {
            // Given the rect, Qt hides the tip once the pointer leaves the control.
            QToolTip::showText(help->globalPos(), plainToolTip(h->tooltip), this, h->rect.toAlignedRect());
            return true;
        }
        QToolTip::hideText();
        // An ignored tooltip event goes on to the parent widget, which may have a tip of its own.
        event->ignore();
        return true;
    }
    return ConsumerWidget::event(event);
}

// ---- the card ----

SettingsSectionCard::SettingsSectionCard(QString title, QWidget* child, QWidget* parent)
    : ConsumerWidget(parent), m_title(std::move(title)), m_child(child), m_colors(theme::TavrixColors::dark())
{
    setObjectName(QStringLiteral("SettingsSectionCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The child may be null; otherwise it now belongs to the card and is deleted with it. There is
    // no layout object, so place sets its geometry by hand.
    if (m_child)
        m_child->setParent(this);
}

// An empty title takes its gap away too, so the box starts at the top edge.
double SettingsSectionCard::titleHeight() const
{
    if (m_title.isEmpty())
        return 0;
    return QFontMetricsF(controlFonts(theme::textScaleOf(this)).label).height() + kTitleGap;
}

// At width 400 the body is asked for its height at 400 - 28 = 372, and a body of 100 gives 128
// plus the title. place must use the same inner width and height, or the body would not fit its
// box.
int SettingsSectionCard::heightForWidth(int width) const
{
    const int inner = std::max(0, int(width - 2 * kPadding));
    const int body = m_child ? (m_child->hasHeightForWidth() ? m_child->heightForWidth(inner)
                                                              : m_child->sizeHint().height())
                             : 0;
    return int(std::ceil(titleHeight() + 2 * kPadding + body));
}

QSize SettingsSectionCard::sizeHint() const
{
    const int w = width() > 0 ? width() : 560;
    return {w, heightForWidth(w)};
}

void SettingsSectionCard::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    update();
}

void SettingsSectionCard::place()
{
    if (!m_child)
        return;
    const double top = titleHeight() + kPadding;
    const int inner = std::max(0, int(width() - 2 * kPadding));
    const int h = m_child->hasHeightForWidth() ? m_child->heightForWidth(inner) : m_child->sizeHint().height();
    m_child->setGeometry(int(kPadding), int(top), inner, h);
}

void SettingsSectionCard::resizeEvent(QResizeEvent*) { place(); }

bool SettingsSectionCard::event(QEvent* event)
{
    // Sent when the child's size hint changes. updateGeometry passes the news to the card's own
    // parent, and place fits the child within the present size meanwhile.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return ConsumerWidget::event(event);
}

void SettingsSectionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ControlFonts fonts = controlFonts(theme::textScaleOf(this));
    const double th = titleHeight();
    if (th > 0) {
        QFont f = fonts.label;
        // The capitals come from the font, so title() still returns the text as given, and eliding
        // measures the capitals that are drawn.
        f.setCapitalization(QFont::AllUppercase);
        paintLabel(p, QRectF(2, 0, width() - 4, th - kTitleGap), m_title, m_colors, {f, fonts.control, fonts.text});
    }
    const QRectF box(0.5, th + 0.5, width() - 1, height() - th - 1);
    p.setPen(QPen(theme::color(m_colors.border), 1));
    p.setBrush(theme::color(m_colors.surfaceRaised));
    p.drawRoundedRect(box, 14, 14);
}

} // namespace tavrin::widgets::settings
