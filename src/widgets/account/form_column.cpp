/*
 * Paints a column of form rows in one widget; only the line edits are widgets of their own. layOut
 * is the one pass over the rows, and its arguments decide whether it measures, paints, records hit
 * areas or places the fields, so all of these share the same geometry. setRows and a resize run it
 * through relayout, which refills m_hits, and the mouse and tooltip handlers then look controls up
 * there. A timer repaints the column while a row spins.
 */
#include "widgets/account/form_column.h"

#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/ui_metrics.h"
#include "widgets/account/google_mark.h"
#include "widgets/account/log_in_button.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace tavrin::widgets::account {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kHeaderHeight = 36;
constexpr double kCloseSize = 32;
constexpr double kTextButtonHeight = 32;
constexpr double kLabelGap = 4;
constexpr double kSwitchWidth = 40;
constexpr double kSwitchHeight = 22;
constexpr Glyph kLoginGlyph = Glyph(0xea77);

// A waiting row spins for as long as it is in the column, a single button only while it is busy.
bool spins(const FormRow& row)
{
    if (std::holds_alternative<FormWaiting>(row))
        return true;
    if (const auto* b = std::get_if<FormButton>(&row))
        return b->busy;
    return false;
}

} // namespace

// The switch has no default, so a compiler can warn when an Ink is added without a colour; the
// return after it covers a value outside the enum.
quint32 inkOf(Ink ink, const theme::TavrixColors& c)
{
    switch (ink) {
    case Ink::primary: return c.text;
    case Ink::secondary: return c.textMuted;
    case Ink::faint: return c.textFaint;
    case Ink::danger: return c.danger;
    case Ink::highlight: return c.highlight;
    }
    return c.text;
}

FormColumn::FormColumn(QWidget* parent) : ConsumerWidget(parent), m_colors(theme::TavrixColors::dark())
{
    // Without tracking, move events arrive only while a button is held, and neither the hover
    // shading nor the cursor would follow the pointer.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // About 30 repaints a second. The tick carries no state: the ring's angle comes from m_clock,
    // which starts once here, so late ticks or new rows don't make it jump back.
    m_spin.setInterval(33);
    connect(&m_spin, &QTimer::timeout, this, [this] { update(); });
    m_clock.start();
}

void FormColumn::setRows(QList<FormRow> rows)
{
    m_rows = std::move(rows);
    bool anySpin = false;
    for (const FormRow& row : std::as_const(m_rows))
        anySpin = anySpin || spins(row);
    // A running timer is left alone, because start() would begin its interval anew and frequent
    // calls to setRows could hold back the next frame.
    if (anySpin && !m_spin.isActive())
        m_spin.start();
    else if (!anySpin)
        m_spin.stop();
    // The new rows may need another height, so the parent layout is told first. relayout() is
    // still called directly: if the size stays the same there is no resize event, and m_hits would
    // keep the rects and actions of the old rows.
    updateGeometry();
    relayout();
    update();
}

// False for an unknown key as well as for a disabled control, which layOut records with an empty
// onTap.
bool FormColumn::enabled(const QString& key) const
{
    const Hit* h = hit(key);
    return h && h->onTap;
}

// The texts in row order, as they are painted: a busy button is left out because its ring replaces
// the label, and an image adds nothing.
QStringList FormColumn::texts() const
{
    QStringList out;
    auto button = [&out](const FormButton& b) {
        if (!b.busy)
            out.append(b.label);
    };
    for (const FormRow& row : m_rows) {
        if (const auto* h = std::get_if<FormHeader>(&row))
            out.append(h->title);
        else if (const auto* t = std::get_if<FormText>(&row))
            out.append(t->text);
        else if (const auto* f = std::get_if<FormField>(&row))
            out.append(f->label);
        else if (const auto* b = std::get_if<FormButton>(&row))
            button(*b);
        else if (const auto* pair = std::get_if<FormButtonPair>(&row)) {
            button(pair->leading);
            button(pair->trailing);
        } else if (std::holds_alternative<FormOr>(row))
            out.append(s("or"));
        else if (const auto* w = std::get_if<FormWaiting>(&row))
            out.append(w->text);
        else if (const auto* sw = std::get_if<FormSwitch>(&row)) {
            out.append(sw->title);
            out.append(sw->status);
        }
    }
    return out;
}

// Rounded up, so a fractional height doesn't cut off the last row. No painter, hits or placing, so
// a layout may ask for any width without side effects.
int FormColumn::heightForWidth(int width) const { return int(std::ceil(layOut(width, nullptr, nullptr, false))); }

QSize FormColumn::sizeHint() const { return {360, heightForWidth(width() > 0 ? width() : 360)}; }

// Colours don't enter the geometry, so a repaint is enough and the recorded hits stay valid.
void FormColumn::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    update();
}

void FormColumn::styleField(QLineEdit* field, const theme::TavrixColors& c)
{
    // The selection colour is written as ARGB because name() alone drops the alpha, which would
    // make the selection opaque.
    field->setStyleSheet(
        s("QLineEdit { background: %1; border: 1px solid %2; border-radius: 9px; padding: 0 10px; color: %3;"
          " selection-background-color: %4; lineedit-password-character: 8226; }"
          " QLineEdit:focus { border-color: %5; }"
          " QLineEdit:disabled { color: %6; }")
            .arg(theme::color(c.surface).name(), theme::color(c.border).name(), theme::color(c.text).name(),
                 theme::withOpacity(c.accent, 0.35).name(QColor::HexArgb), theme::color(c.textMuted).name(),
                 theme::color(c.textFaint).name()));
    field->setFrame(false);
    // The same height by which layOut advances for a field row, so the widget fills exactly the
    // space kept for it.
    field->setFixedHeight(int(kFieldHeight));
}

void FormColumn::resizeEvent(QResizeEvent*) { relayout(); }

void FormColumn::relayout()
{
    // layOut only adds hits, so the old ones have to go first.
    m_hits.clear();
    layOut(width(), nullptr, &m_hits, true);
}

// Returns the total height in pixels. A null paint or hits skips that work, and place moves the
// line edits, which a const method can do because the rows only point to them. Every branch must
// advance y by the same amount whether or not it paints; otherwise the measured height and the hit
// areas drift away from the picture.
double FormColumn::layOut(double width, QPainter* paint, HitRects* hits, bool place) const
{
    const theme::TextScale scale = theme::textScaleOf(this);
    const auto& c = m_colors;
    QFont body = theme::AppTheme::bodyFont(scale.px(13));
    QFont control = theme::AppTheme::bodyFont(scale.px(13.5));
    control.setWeight(QFont::DemiBold);
    QFont small = theme::AppTheme::bodyFont(scale.px(12));
    const double elapsed = double(m_clock.elapsed());
    // Rows start at y = 0, so this point lies in no control and nothing looks hovered while the
    // pointer is away.
    const QPointF hover = m_hover.value_or(QPointF(-1, -1));

    // A disabled control is recorded too, with an empty function, so it keeps its key and tooltip
    // but has nothing to run.
    auto addHit = [hits](const QString& key, const QRectF& r, bool enabled, const std::function<void()>& tap,
                         const QString& tooltip = {}) {
        if (hits)
            hits->add({key, r, tooltip, enabled ? tap : std::function<void()>()});
    };
    auto ring = [&](QPainter& p, const QPointF& centre, double radius, const QColor& colour) {
        p.save();
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, anticlockwise. 0.36 degrees per millisecond
        // is one turn a second, and the minus sign makes it clockwise: after 250 ms the start is
        // -1440, a quarter turn.
        const int start = int(-elapsed * 0.36 * 16) % (360 * 16);
        p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), start, 270 * 16);
        p.restore();
    };
    // Padding is 8 on each side for a text button and 16 for the others, and an icon adds 24 with
    // its gap. A filled button with an icon and a label 50 wide gets 50 + 32 + 24 = 106. Being
    // busy doesn't count, so a button keeps its width when the ring appears.
    auto buttonWidth = [&](const FormButton& b) {
        double w = QFontMetricsF(control).horizontalAdvance(b.label) + (b.kind == ButtonKind::text ? 16 : 32);
        if (b.icon != ButtonIcon::none)
            w += 24;
        return std::min(width, std::ceil(w));
    };
    auto drawButton = [&](QPainter& p, const QRectF& r, const FormButton& b) {
        // A busy button counts as disabled here, so it is dimmed and shows no hover.
        const bool enabled = b.enabled && !b.busy;
        p.save();
        if (!enabled)
            p.setOpacity(0.45);
        const bool over = enabled && r.contains(hover);
        QColor ink = theme::color(inkOf(b.ink, c));
        if (b.kind == ButtonKind::filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::color(over ? theme::blend(c.accent, 0xFFFFFFFF, 0.12) : c.accent));
            p.drawRoundedRect(r, 10, 10);
            // On the accent fill the label colour follows from the accent, and the button's own
            // ink is not used.
            ink = theme::color(BarButtonLook::labelOn(c.accent));
        } else if (b.kind == ButtonKind::outlined) {
            p.setPen(QPen(theme::color(c.border), 1));
            p.setBrush(over ? theme::withOpacity(c.text, 0.06) : QColor(Qt::transparent));
            // The half-pixel inset puts the 1-pixel line on whole pixels and keeps it inside the
            // hit area.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        } else if (over) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(c.text, 0.06));
            p.drawRoundedRect(r, 8, 8);
        }
        if (b.busy) {
            ring(p, r.center(), 8, ink);
        } else {
            const QFontMetricsF fm(control);
            double iconW = b.icon == ButtonIcon::none ? 0 : 24;
            // The text gives way first: it is cut to what 8 pixels of padding on each side and the
            // icon leave, so a button 200 wide with an icon has 160 for it. Icon and text are then
            // centred as one group.
            const double textW = std::min(fm.horizontalAdvance(b.label), r.width() - 16 - iconW);
            double x = r.center().x() - (textW + iconW) / 2;
            if (b.icon == ButtonIcon::googleMark)
                GooglePainter::paint(p, QRectF(x, r.center().y() - 8, 16, 16));
            else if (b.icon == ButtonIcon::login)
                paintGlyph(p, QRectF(x, r.center().y() - 9, 18, 18), kLoginGlyph, ink);
            x += iconW;
            p.setFont(control);
            p.setPen(ink);
            // The extra pixel keeps rounding from eliding a label that just fits.
            p.drawText(QRectF(x, r.top(), textW + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       fm.elidedText(b.label, Qt::ElideRight, textW + 1));
        }
        p.restore();
    };
    // Text buttons take their natural width, the other kinds the full width unless they are
    // centred or right-aligned. Centred wins when both are set. In a column of 360 a button 100
    // wide starts at 130 when centred, at 260 when right-aligned and otherwise at 0.
    auto placeButton = [&](const FormButton& b, double y) {
        const double h = b.kind == ButtonKind::text ? kTextButtonHeight : kButtonHeight;
        QRectF r(0, y, width, h);
        if (b.kind == ButtonKind::text || b.centred || b.alignRight) {
            const double w = buttonWidth(b);
            const double x = b.centred ? (width - w) / 2 : b.alignRight ? width - w : 0;
            r = QRectF(x, y, w, h);
        }
        return r;
    };

    double y = 0;
    bool first = true;
    for (const FormRow& row : m_rows) {
        // The gap goes between rows only, so the height has no space before the first or after the
        // last.
        if (!first)
            y += kRowGap;
        first = false;
        if (const auto* h = std::get_if<FormHeader>(&row)) {
            const QRectF close(width - kCloseSize, y + (kHeaderHeight - kCloseSize) / 2, kCloseSize, kCloseSize);
            addHit(s("Close"), close, h->closeEnabled, h->onClose, s("Close"));
            if (paint) {
                QFont title = theme::AppTheme::bodyFont(scale.px(20));
                // Without a display family the title stays in the body font.
                if (const auto family = theme::AppTheme::currentDisplayFamily())
                    title.setFamily(*family);
                title.setBold(true);
                const QRectF text(0, y, std::max(0.0, close.left() - 8), kHeaderHeight);
                paint->setFont(title);
                paint->setPen(theme::color(c.text));
                paint->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                QFontMetricsF(title).elidedText(h->title, Qt::ElideRight, text.width()));
                paint->save();
                if (!h->closeEnabled)
                    paint->setOpacity(0.4);
                else if (close.contains(hover)) {
                    paint->setPen(Qt::NoPen);
                    paint->setBrush(theme::withOpacity(c.text, 0.08));
                    paint->drawEllipse(close);
                }
                paintGlyph(*paint, close.adjusted(7, 7, -7, -7), Glyph::close, theme::color(c.textMuted));
                paint->restore();
            }
            y += kHeaderHeight;
        } else if (const auto* t = std::get_if<FormText>(&row)) {
            QFont f = theme::AppTheme::bodyFont(scale.px(t->size));
            if (t->semiBold)
                f.setWeight(QFont::DemiBold);
            // Measuring and painting must use the same flags and width, or the text would wrap
            // differently from the height kept for it. The box height of 1e6 only means that the
            // text may grow as far as it needs.
            const int flags = Qt::TextWordWrap | (t->centred ? Qt::AlignHCenter : Qt::AlignLeft);
            const QRectF box = QFontMetricsF(f).boundingRect(QRectF(0, 0, width, 1e6), flags, t->text);
            const double h = std::ceil(box.height());
            if (paint) {
                paint->setFont(f);
                paint->setPen(theme::color(inkOf(t->ink, c)));
                paint->drawText(QRectF(0, y, width, h), flags, t->text);
            }
            y += h;
        } else if (const auto* f = std::get_if<FormField>(&row)) {
            const double labelH = std::ceil(QFontMetricsF(small).height());
            if (paint) {
                paint->setFont(small);
                paint->setPen(theme::color(c.textMuted));
                paint->drawText(QRectF(0, y, width, labelH), Qt::AlignLeft | Qt::AlignVCenter, f->label);
            }
            y += labelH + kLabelGap;
            // The space is kept even without a field, so the rows below don't depend on it.
            if (place && f->field)
                f->field->setGeometry(QRectF(0, y, width, kFieldHeight).toRect());
            y += kFieldHeight;
        } else if (const auto* b = std::get_if<FormButton>(&row)) {
            const QRectF r = placeButton(*b, y);
            // The label is the key, so enabled() finds a button by the text it shows.
            addHit(b->label, r, b->enabled && !b->busy, b->action);
            if (paint)
                drawButton(*paint, r, *b);
            y += r.height();
        } else if (const auto* pair = std::get_if<FormButtonPair>(&row)) {
            // Both buttons get the height of a text button whatever their kind, one at each edge,
            // each with its own key and action.
            const QRectF left(0, y, buttonWidth(pair->leading), kTextButtonHeight);
            const double rw = buttonWidth(pair->trailing);
            const QRectF right(width - rw, y, rw, kTextButtonHeight);
            addHit(pair->leading.label, left, pair->leading.enabled && !pair->leading.busy, pair->leading.action);
            addHit(pair->trailing.label, right, pair->trailing.enabled && !pair->trailing.busy, pair->trailing.action);
            if (paint) {
                drawButton(*paint, left, pair->leading);
                drawButton(*paint, right, pair->trailing);
            }
            y += kTextButtonHeight;
        } else if (std::holds_alternative<FormOr>(row)) {
            const double h = std::ceil(QFontMetricsF(small).height());
            if (paint) {
                // The 20 leaves 10 pixels on each side of the word: if it is 12 wide in a column
                // of 360, the lines stop at 164 and go on at 196.
                const double w = QFontMetricsF(small).horizontalAdvance(s("or")) + 20;
                const double mid = y + h / 2;
                paint->setPen(QPen(theme::color(c.border), 1));
                paint->drawLine(QPointF(0, mid), QPointF((width - w) / 2, mid));
                paint->drawLine(QPointF((width + w) / 2, mid), QPointF(width, mid));
                paint->setFont(small);
                paint->setPen(theme::color(c.textFaint));
                paint->drawText(QRectF(0, y, width, h), Qt::AlignCenter, s("or"));
            }
            y += h;
        } else if (const auto* image = std::get_if<FormImage>(&row)) {
            // A null image paints nothing but still takes its space, so the rows below don't move
            // when the picture arrives.
            if (paint && !image->image.isNull()) {
                const QRectF r((width - image->size) / 2, y, image->size, image->size);
                QPainterPath clip;
                clip.addRoundedRect(r, image->size * 0.22, image->size * 0.22);
                paint->save();
                paint->setClipPath(clip);
                paint->drawImage(r, image->image);
                paint->restore();
            }
            y += image->size;
        } else if (const auto* w = std::get_if<FormWaiting>(&row)) {
            const int flags = Qt::TextWordWrap | Qt::AlignLeft;
            const QRectF box = QFontMetricsF(body).boundingRect(QRectF(0, 0, std::max(0.0, width - 28), 1e6), flags, w->text);
            // At least 20, so the ring always fits: with radius 7 and a pen of 2 it covers x from
            // 0 to 16, and the text starts at 28.
            const double h = std::max(20.0, std::ceil(box.height()));
            if (paint) {
                ring(*paint, QPointF(8, y + h / 2), 7, theme::color(c.textMuted));
                paint->setFont(body);
                paint->setPen(theme::color(c.textMuted));
                paint->drawText(QRectF(28, y, width - 28, h), flags | Qt::AlignVCenter, w->text);
            }
            y += h;
        } else if (const auto* sw = std::get_if<FormSwitch>(&row)) {
            QFont title = theme::AppTheme::bodyFont(scale.px(13.5));
            title.setWeight(QFont::DemiBold);
            const double textW = std::max(0.0, width - kSwitchWidth - 16);
            const double titleH = std::ceil(QFontMetricsF(title).height());
            const QRectF statusBox = QFontMetricsF(small).boundingRect(QRectF(0, 0, textW, 1e6), Qt::TextWordWrap, sw->status);
            // The taller of the switch and the two texts. With a title of 17 and a status of 15
            // the row is 17 + 2 + 15 = 34 high, and the switch sits 6 below its top.
            const double h = std::max(kSwitchHeight, titleH + 2 + std::ceil(statusBox.height()));
            const QRectF knob(width - kSwitchWidth, y + (h - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight);
            // The whole row can be tapped, not just the switch.
            addHit(sw->title, QRectF(0, y, width, h), true, sw->action);
            if (paint) {
                paint->setFont(title);
                paint->setPen(theme::color(c.text));
                paint->drawText(QRectF(0, y, textW, titleH), Qt::AlignLeft | Qt::AlignVCenter, sw->title);
                paint->setFont(small);
                paint->setPen(theme::color(c.textMuted));
                paint->drawText(QRectF(0, y + titleH + 2, textW, h - titleH - 2), Qt::TextWordWrap | Qt::AlignLeft,
                                sw->status);
                paint->setPen(sw->on ? Qt::NoPen : QPen(theme::color(c.border), 1));
                paint->setBrush(sw->on ? theme::color(c.accent) : theme::color(c.surface));
                paint->drawRoundedRect(knob, kSwitchHeight / 2, kSwitchHeight / 2);
                // The knob is 16 across with a margin of 3, so between off and on it moves 40 - 6
                // - 16 = 18 pixels.
                const double d = kSwitchHeight - 6;
                const double x = sw->on ? knob.right() - 3 - d : knob.left() + 3;
                paint->setPen(Qt::NoPen);
                paint->setBrush(sw->on ? theme::color(BarButtonLook::labelOn(c.accent)) : theme::color(c.textMuted));
                paint->drawEllipse(QRectF(x, knob.top() + 3, d, d));
            }
            y += h;
        }
    }
    return y;
}

void FormColumn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painting must not place the fields: moving a child from a paint event would ask for further
    // repaints.
    layOut(width(), &p, nullptr, false);
}

void FormColumn::mousePressEvent(QMouseEvent* event)
{
    m_hits.press(event);
}

void FormColumn::mouseReleaseEvent(QMouseEvent* event)
{
    m_hits.release(event);
}

void FormColumn::mouseMoveEvent(QMouseEvent* event)
{
    m_hover = event->position();
    setCursor(m_hits.activeAt(*m_hover) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Hover is worked out while painting, so each move needs a repaint.
    update();
}

void FormColumn::leaveEvent(QEvent*)
{
    // Without the reset, the control the pointer left last would stay shaded.
    m_hover.reset();
    update();
}

bool FormColumn::event(QEvent* event)
{
    // Tooltips belong to the painted controls, not to the widget. Passing the control's rect makes
    // Qt hide the tip once the pointer leaves it, and a spot without a tooltip hides one that is
    // still showing.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit* h = m_hits.at(help->pos());
        if (h && !h->tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), h->tooltip, this, h->rect.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return ConsumerWidget::event(event);
}

} // namespace tavrin::widgets::account
