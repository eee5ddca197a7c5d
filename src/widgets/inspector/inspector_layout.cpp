// The inspector's painted parts: where each control sits for the panel's
// width, what it draws and what a tap on it does.
#include "widgets/inspector/inspector_panel.h"

#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/workspace_state.h"
#include "widgets/controls/emoji_code_pad.h"
#include "widgets/inspector/export_task_pdf.h"
#include "widgets/inspector/icon_dialog.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/inspector/reading_view.h"
#include "widgets/inspector/time_log_section.h"
#include "widgets/inspector/title_field.h"
#include "widgets/theme/icon_font.h"
#include "widgets/toolbar/toolbar_parts.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>

#include <cmath>

namespace tavrin::widgets::inspector {

namespace X = models::TaskBlockX;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Advance width in fractional pixels, not the ink bounds. The header sizes its pill, chips and
// crumbs with it before painting, so the font passed here has to be the one later given to the
// painter, or the text is cut or floats.
double textWidth(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

constexpr double kPad = 12;
constexpr double kRowHeight = 52;
constexpr double kColumnRowHeight = 48;
constexpr double kNavHeight = 36;
constexpr double kTitleHeight = 36;
constexpr double kButton = 32; // a tap circle of radius 16
constexpr double kBannerHeight = 34;
constexpr double kSiblingHeight = 26;

// Centres the glyph in its tap area, so the drawing can be smaller than what takes the tap: a 17
// px glyph in a 32 px button has 7.5 px free on either side.
void paintButton(QPainter& p, const QRectF& r, Glyph glyph, double size, const QColor& color)
{
    const QRectF box(r.center().x() - size / 2, r.center().y() - size / 2, size, size);
    paintGlyph(p, box, glyph, color);
}

} // namespace

// The order of calls matters: a press goes to the first rectangle in the list that contains it.
// The key is what press and release have in common, and an empty onTap leaves the control painted
// and hoverable but makes tap() return false.
void InspectorPanel::addHit(const QString& key, const QRectF& rect, QString tooltip, std::function<void()> onTap)
{
    m_hits.append({key, rect, std::move(tooltip), std::move(onTap)});
}

// Accepts a null child, so callers can name widgets that exist only in some states. toAlignedRect
// rounds outwards to whole pixels, so a child may cover up to a pixel more than its fractional
// box.
void InspectorPanel::place(QWidget* child, const QRectF& rect)
{
    if (child)
        child->setGeometry(rect.toAlignedRect());
}

void InspectorPanel::resizeEvent(QResizeEvent*)
{
    layOut();
}

// Builds the hit list and the paint steps anew from m_snap and the current width; nothing is
// carried over from the last layout. The header, banner and sibling row each take y by reference
// and move it down past what they used, so their order here is their order on screen. It does not
// ask for a repaint: callers that changed content call update() themselves.
void InspectorPanel::layOut()
{
    m_hits.clear();
    m_paint.clear();
    const auto& c = m_snap.colors;
    const QRectF all(rect());
    // The empty panel gets a translucent background and no hits, so presses on it find nothing to
    // tap.
    if (m_snap.kind == PanelSnapshot::Kind::empty) {
        paintWith([c, all](QPainter& p) { p.fillRect(all, theme::withOpacity(c.surface, 0.75)); });
        return;
    }
    if (m_snap.kind == PanelSnapshot::Kind::sealed) {
        layOutSealed();
        return;
    }
    // The background has to be the first step added, since the steps are painted in order and it
    // would cover whatever came before it.
    paintWith([c, all](QPainter& p) { p.fillRect(all, theme::color(c.surface)); });
    double y = 0;
    layOutHeader(y);
    layOutBanner(y);
    layOutSiblings(y);
    const double divider = y;
    paintWith([c, divider, w = all.width()](QPainter& p) { p.fillRect(QRectF(0, divider, w, 1), theme::color(c.border)); });
    y += 1;
    // Both children are given the same box because applySnapshot keeps at most one of them alive:
    // the reading view while locked, the scroll area otherwise. The height stops at 0 when the
    // parts above are taller than the panel.
    const QRectF body(0, y, all.width(), std::max(0.0, all.height() - y));
    place(m_readingView, body);
    place(m_scroll, body);
}

// Fills the row from both ends: x grows from the left over the bar, icon, tags and time log, r
// shrinks from the right over the buttons and the text scale. What lies between them goes to the
// navigator and title, or these move to rows of their own when the header is a column.
void InspectorPanel::layOutHeader(double& y)
{
    const data::TaskBlock& task = *m_snap.task;
    const auto& c = m_snap.colors;
    const double w = width();
    m_column = inspector::headerIsColumn(w);
    const double rowH = m_column ? kColumnRowHeight : kRowHeight;
    const double cy = y + rowH / 2;
    // The tap closures check this pointer before they touch the panel, because they are copied out
    // of the hit list and can run work that outlives it.
    QPointer<InspectorPanel> self(this);
    const QString id = m_taskId;

    double x = kPad;
    // Colour bar.
    const QRectF bar(x, cy - 11, 3.5, 22);
    const QColor taskColor = QColor::fromRgba(X::color(task));
    paintWith([bar, taskColor](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(taskColor);
        p.drawRoundedRect(bar, 1.75, 1.75);
    });
    x += 3.5 + 10;
    // Icon button.
    const QRectF iconRect(x, cy - 17, 34, 34);
    const QString icon = task.icon.value_or(QString());
    paintWith([iconRect, icon, c](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::color(c.border), 1));
        p.setBrush(theme::color(c.surfaceRaised));
        p.drawEllipse(iconRect.adjusted(0.5, 0.5, -0.5, -0.5));
        if (icon.isEmpty()) {
            paintButton(p, iconRect, Glyph::mood, 17, theme::color(c.textFaint));
        } else {
            p.setFont(px(iconFontSize(icon)));
            p.setPen(theme::color(c.text));
            p.drawText(iconRect, Qt::AlignCenter, icon);
        }
    });
    addHit(s("icon"), iconRect, icon.isEmpty() ? s("Set an icon") : s("Change icon"), [self] {
        if (self)
            fireAndLog(s("setting an icon"), self->pickIcon());
    });
    x += 34 + 8;
    // Tag pill, or its field while editing.
    const QStringList tags = X::tags(task);
    const QFont tagFont = px(12, QFont::DemiBold);
    const QString tagText = tags.isEmpty() ? s("Tag") : tags.join(s(" · "));
    // While the field is open it takes the pill's place and no "tags" hit is added, so editing
    // cannot be started a second time from here.
    if (m_tagField) {
        const QRectF field(x, cy - 13, 160, 26);
        place(m_tagField, field);
        x += 160 + 8;
    } else {
        // Left padding 10, glyph 14, gap 5, the text, right padding 10. A 60 px text gives a pill
        // of 99; from a text of 101 px on, the width stays at 140 and the text is elided.
        const double pillW = std::min(140.0, 10 + 14 + 5 + textWidth(tagText, tagFont) + 10);
        const QRectF pill(x, cy - 13, pillW, 26);
        paintWith([pill, tags, tagText, tagFont, c](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            const bool any = !tags.isEmpty();
            p.setPen(QPen(any ? theme::withOpacity(c.accent, 0.35) : theme::color(c.border), 1));
            p.setBrush(any ? theme::withOpacity(c.accent, 0.12) : QColor(Qt::transparent));
            p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
            const QRectF glyph(pill.left() + 10, pill.center().y() - 7, 14, 14);
            paintGlyph(p, glyph, any ? Glyph::label : Glyph::add, theme::color(any ? c.accent : c.textFaint));
            p.setFont(tagFont);
            p.setPen(theme::color(any ? c.text : c.textFaint));
            // The 15 is the gap of 5 before the text plus the padding of 10 after it. This undoes
            // the sum above: a pill of 99 leaves 99 - 24 - 15 = 60, just the measured text.
            const QRectF text(glyph.right() + 5, pill.top(), pill.right() - glyph.right() - 15, pill.height());
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(tagFont).elidedText(tagText, Qt::ElideRight, text.width()));
        });
        addHit(s("tags"), pill, QString(), [self] {
            if (self)
                self->startTagEditing();
        });
        x += pillW + 8;
    }
    // The look brings its own rectangle, tooltip and paint step, so its width is read back from it
    // below instead of being a constant here.
    const TimeLogButtonLook logButton = timeLogButton(segmentsOf(task), QPointF(x, cy), c);
    paintWith(logButton.paint);
    // The write function is copied into the closure at layout time. It belongs to the task and not
    // to a page, so it stays right when another page is shown.
    addHit(s("time-log"), logButton.rect, logButton.tooltip, [self, log = writesFor(m_snap.pageId)->logTime] {
        if (self)
            fireAndLog(s("logging time"), openTimeLogDialog(self, log));
    });
    x += logButton.rect.width() + 8;
    const double leftEnd = x;

    // The right end, from the right edge inwards.
    double r = w - kPad;
    // Puts a button against r and then moves r left by one button, so the calls below run from
    // right to left on screen: close, PDF, focus.
    const auto rightButton = [&](const QString& key, Glyph glyph, double size, QColor color, QString tip,
                                 std::function<void()> onTap) {
        const QRectF box(r - kButton, cy - kButton / 2, kButton, kButton);
        paintWith([box, glyph, size, color](QPainter& p) { paintButton(p, box, glyph, size, color); });
        addHit(key, box, std::move(tip), std::move(onTap));
        r -= kButton;
    };
    // Closing means clearing the selection; the panel does not hide or delete itself here.
    rightButton(s("close"), Glyph::close, 20, theme::color(c.textMuted), QString(), [self] {
        if (self && self->m_scope)
            self->m_scope->container().read(state::selectionProvider.notifier()).clear();
    });
    rightButton(s("pdf"), Glyph::pictureAsPdf, 19, theme::color(c.textMuted), s("Export or send as PDF"), [self] {
        if (self)
            self->openPdfMenu();
    });
    // The flag is captured as it was drawn, so the tap writes the opposite of what the user saw,
    // even if the row has changed since the last layout.
    rightButton(s("focus"), Glyph::bolt, 20, theme::color(task.highFocus ? c.accent : c.textFaint), QString(),
                [self, id, on = task.highFocus] {
                    if (!self)
                        return;
                    if (auto repo = self->m_scope ? self->m_scope->container().read(state::taskRepositoryProvider) : nullptr)
                        fireAndLog(s("switching the focus flag"), repo->setHighFocus(id, !on));
                });
    // Text scale: minus, percentage, plus.
    r -= 4;
    const double scale = m_snap.contentScale;
    // Writes to the shared scale provider, not to a field of the panel. takeSnapshot watches that
    // provider, so the new size comes back through a rebuild.
    const auto setScale = [self](double value) {
        if (self && self->m_scope)
            self->m_scope->container().read(state::contentScaleProvider.notifier()).set(value);
    };
    // The three parts are built leftwards from r and touch each other: 22 + 40 + 22 = 84 px in
    // all.
    const QRectF plus(r - 22, cy - 11, 22, 22);
    const QRectF pct(plus.left() - 40, cy - 11, 40, 22);
    const QRectF minus(pct.left() - 22, cy - 11, 22, 22);
    // Rounded, not truncated: 1.15 * 100 comes out just below 115 in floating point and would
    // otherwise read as 114%.
    const QString pctText = QString::number(std::lround(scale * 100)) + s("%");
    paintWith([plus, pct, minus, pctText, scale, c](QPainter& p) {
        paintButton(p, minus, Glyph::remove, 15, theme::color(c.textMuted));
        paintButton(p, plus, Glyph::add, 15, theme::color(c.textMuted));
        p.setFont(px(11, QFont::DemiBold));
        // An exact comparison works for the reset case because the reset tap passes exactly 1.0.
        p.setPen(theme::color(scale != 1.0 ? c.accent : c.textMuted));
        p.drawText(pct, Qt::AlignCenter, pctText);
    });
    // Both step taps start from the scale captured at this layout, and stepContentScale picks the
    // next value from it. A changed scale has to lead to a new layout before the next tap can go
    // on from there.
    addHit(s("scale:minus"), minus, s("Smaller text"), [setScale, scale] { setScale(state::stepContentScale(-1, scale)); });
    addHit(s("scale:reset"), pct, s("Reset text size"), [setScale] { setScale(1.0); });
    addHit(s("scale:plus"), plus, s("Larger text"), [setScale, scale] { setScale(state::stepContentScale(1, scale)); });
    // From here on r is the right limit for the title in the one-row layout, with a gap of 8
    // before the minus sign.
    r = minus.left() - 8;

    // In a column the header takes 48 for the controls, 36 for the navigator, 36 for the title and
    // 4 below, 124 in all; without a header title it is 88. The early return keeps the one-row
    // placing below from running as well.
    if (m_column) {
        y += rowH;
        const QRectF nav(kPad, y, w - 2 * kPad, kNavHeight);
        layOutNavigator(nav);
        y += kNavHeight;
        if (m_title) {
            place(m_title, QRectF(kPad, y, w - 2 * kPad, kTitleHeight));
            y += kTitleHeight;
        }
        y += 4;
        return;
    }
    // One row: the navigator takes what it needs, the title the rest.
    const double room = std::max(0.0, r - leftEnd);
    // Reserves up to 160 px for the title, but no more than half of the room: with 500 free the
    // navigator is offered 340, with 200 free each gets 100. Without a title field the navigator
    // may use everything.
    const double titleMin = m_title ? std::min(160.0, room / 2) : 0;
    QRectF nav(leftEnd, y + (rowH - kNavHeight) / 2, std::max(0.0, room - titleMin), kNavHeight);
    layOutNavigator(nav);
    double used = leftEnd;
    // The navigator may end well before the box it was offered, so its real end is read back from
    // the hits it has just added. New navigator controls need a key starting with "nav:" or
    // "crumb:", or the title would be placed over them. The current crumb has no hit, but the add
    // button to its right is present on every page and covers it.
    for (const Hit& h : m_hits) {
        if (h.key.startsWith(s("nav:")) || h.key.startsWith(s("crumb:")))
            used = std::max(used, h.rect.right());
    }
    if (m_title)
        place(m_title, QRectF(used + 10, cy - kTitleHeight / 2, std::max(0.0, r - used - 10), kTitleHeight));
    y += rowH;
}

// Lays out, from left to right, the previous and next buttons, the breadcrumb and the page
// buttons. The breadcrumb is the flexible part: the buttons behind it are counted first and it
// gets what they leave. It depends on m_snap.task being set, which holds for an open snapshot.
void InspectorPanel::layOutNavigator(const QRectF& box)
{
    const auto& c = m_snap.colors;
    const bool locked = m_snap.locked;
    const int m = m_snap.page;
    const QList<models::BlockPage>& pages = m_snap.pages;
    const bool taskPage = m == 1;
    const QList<int> order = pageOrder(pages);
    QPointer<InspectorPanel> self(this);
    const double cy = box.center().y();
    // Makes a tap that shows a given page. The number is bound now, so it refers to the page order
    // of this layout.
    const auto show = [self](int page) -> std::function<void()> {
        return [self, page] {
            if (self)
                self->showPage(page);
        };
    };
    // Returns the x for the next control. An absent button takes no room and adds no hit; a
    // disabled one keeps its place, its tooltip and its hit, but has an empty tap and is drawn at
    // 0.3 opacity.
    const auto button = [&](double x, const QString& key, Glyph glyph, bool enabled, bool present, bool danger,
                            QString tip, std::function<void()> onTap) {
        if (!present)
            return x;
        const QRectF r(x, cy - kButton / 2, kButton, kButton);
        const QColor color = !enabled ? theme::withOpacity(c.textFaint, 0.3) : theme::color(danger ? c.danger : c.textMuted);
        paintWith([r, glyph, color](QPainter& p) { paintButton(p, r, glyph, 17, color); });
        addHit(key, r, std::move(tip), enabled ? std::move(onTap) : std::function<void()>());
        return x + kButton;
    };
    // No neighbour in that direction gives an empty optional, which disables the button; the value
    // is read only after it has been tested.
    const auto prev = neighbourPage(order, m, -1);
    const auto next = neighbourPage(order, m, +1);
    double x = box.left();
    x = button(x, s("nav:prev"), Glyph::chevronLeft, !locked && prev, true, false, QString(), prev ? show(*prev) : std::function<void()>());
    x = button(x, s("nav:next"), Glyph::chevronRight, !locked && next, true, false, QString(), next ? show(*next) : std::function<void()>());

    // The buttons after the breadcrumb, measured first.
    const bool outline = !pages.isEmpty();
    // Reading is offered only while the page can be edited; once locked, the way back is the
    // banner's Edit action, where the banner offers it.
    const bool read = !locked;
    const bool add = m_snap.pagesReadable;
    const bool del = !taskPage;
    // The bare 1 stands for the add button, which is present even when disabled. An unlocked
    // additional page has all four, 128 px; a locked task page without other pages has just that
    // one, 32 px. This sum must match the buttons placed after the breadcrumb.
    const double tail = kButton * ((outline ? 1 : 0) + (read ? 1 : 0) + 1 + (del ? 1 : 0));
    const QList<Crumb> crumbs = breadcrumb(m_snap.task->title, pages, m);
    const QFont current = px(12, QFont::Bold), other = px(12, QFont::DemiBold);
    constexpr double kChevron = 17;
    // Full width the line would need: every label in its own font, plus 17 for the chevron before
    // each label but the first.
    double natural = 0;
    for (int i = 0; i < crumbs.size(); ++i)
        natural += textWidth(crumbs[i].label, crumbs[i].goTo ? other : current) + (i ? kChevron : 0);
    const double crumbRoom = std::max(0.0, box.right() - x - tail - 6);
    // The 6 is a margin of 3 on each side, added here and taken off again in the box. With a
    // natural width of 200 and 150 of room, the box is 144 wide.
    const double crumbW = std::min(natural + 6, crumbRoom);
    const QRectF crumbBox(x + 3, box.top(), std::max(0.0, crumbW - 6), box.height());
    // On an additional page the line is scrolled from its end.
    const double shift = !taskPage && natural > crumbBox.width() ? crumbBox.width() - natural : 0;
    // A natural width of 200 in a box of 144 starts 56 px left of the box, so the end of the line,
    // with the page shown, stays visible. On the task page the shift is 0 and a long label is cut
    // at its right end.
    double cx = crumbBox.left() + shift;
    struct Placed {
        QString label;
        QRectF rect;
        bool current;
    };
    QList<Placed> placed;
    for (int i = 0; i < crumbs.size(); ++i) {
        if (i)
            cx += kChevron;
        const QFont& f = crumbs[i].goTo ? other : current;
        // A label is limited to what is left up to the right edge of the box, which can be
        // nothing.
        const double cw = std::min(textWidth(crumbs[i].label, f), std::max(0.0, crumbBox.right() - cx));
        const QRectF r(cx, box.top(), std::max(0.0, cw), box.height());
        placed.append({crumbs[i].label, r, !crumbs[i].goTo});
        if (crumbs[i].goTo) {
            // The tap area is cut to the visible part, so a crumb scrolled out to the left does
            // not take presses outside the breadcrumb, and one that is wholly out gets no hit.
            const QRectF visible = r.intersected(crumbBox);
            if (!visible.isEmpty())
                addHit(s("crumb:") + QString::number(*crumbs[i].goTo), visible, QString(),
                       locked ? std::function<void()>() : show(*crumbs[i].goTo));
        }
        cx += cw;
    }
    paintWith([placed, crumbBox, c, current, other](QPainter& p) {
        p.save();
        // Scrolled labels have rectangles that begin outside the box, so drawing has to be
        // clipped. The save and restore around it keep the clip from cutting off the steps painted
        // later.
        p.setClipRect(crumbBox);
        for (int i = 0; i < placed.size(); ++i) {
            const Placed& each = placed[i];
            // The chevron is 13 wide and starts 15 before the label, which leaves 2 px on each
            // side of it within the gap of 17.
            if (i)
                paintGlyph(p, QRectF(each.rect.left() - 15, each.rect.center().y() - 6.5, 13, 13), Glyph::chevronRight,
                           theme::withOpacity(c.textFaint, 0.6));
            const QFont& f = each.current ? current : other;
            p.setFont(f);
            p.setPen(theme::color(each.current ? c.text : c.textFaint));
            // The extra half pixel keeps a label whose width was measured to fit exactly from
            // being elided through rounding.
            p.drawText(each.rect, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(f).elidedText(each.label, Qt::ElideRight, each.rect.width() + 0.5));
        }
        p.restore();
    });
    x = crumbBox.right() + 3;
    x = button(x, s("nav:outline"), Glyph::accountTree, true, outline, false, s("Pages"), [self] {
        if (self)
            self->openOutline();
    });
    x = button(x, s("nav:read"), Glyph::menuBook, true, read, false, s("Read without editing"), [self] {
        if (self)
            self->setReading(true);
    });
    // A new page goes under the page shown; on the task page there is no parent and the optional
    // stays empty.
    const std::optional<int> under = taskPage ? std::nullopt : std::optional<int>(m);
    x = button(x, s("nav:add"), Glyph::add, !locked && add, true, false,
               taskPage ? s("Add a page") : s("Add a page under this one"), [self, under] {
                   if (self)
                       fireAndLog(s("adding a page"), self->addPage(under));
               });
    // The last button, so the x it returns is not needed. Like adding, it is disabled while the
    // stored pages could not be read, because there is no page list to act on.
    button(x, s("nav:delete"), Glyph::deleteBin, !locked && m_snap.pagesReadable, del, true, s("Delete this page"), [self] {
        if (self)
            fireAndLog(s("deleting a page"), self->deletePage());
    });
}

// Takes no room while the page is unlocked. Otherwise it places the actions from the right edge
// inwards, and the message gets what is left of them.
void InspectorPanel::layOutBanner(double& y)
{
    if (!m_snap.locked)
        return;
    const auto& c = m_snap.colors;
    const BannerChoice banner = m_snap.banner;
    const QRectF box(kPad, y + 6, width() - 2 * kPad, kBannerHeight);
    QPointer<InspectorPanel> self(this);
    const QFont actionFont = px(11, QFont::DemiBold);
    // Padding 8, glyph 12, gap 4, label, padding 8. The painting below uses the same numbers, so
    // both have to change together.
    const auto actionWidth = [&](const QString& label) { return 8 + 12 + 4 + textWidth(label, actionFont) + 8; };
    double r = box.right() - 6;
    struct Action {
        QString label;
        Glyph glyph;
        QRectF rect;
    };
    QList<Action> actions;
    if (banner.offersEdit) {
        const double aw = actionWidth(s("Edit"));
        const QRectF rect(r - aw, box.top() + 5, aw, box.height() - 10);
        actions.append({s("Edit"), Glyph::edit, rect});
        addHit(s("banner:edit"), rect, QString(), [self] {
            if (self)
                self->setReading(false);
        });
        // After the actions, r is where the message has to end. The paint step captures it by
        // value further down, once both actions have been taken off.
        r -= aw + 6;
    }
    if (banner.offersRedo) {
        const double aw = actionWidth(s("Do it again"));
        const QRectF rect(r - aw, box.top() + 5, aw, box.height() - 10);
        actions.append({s("Do it again"), Glyph::replay, rect});
        addHit(s("banner:redo"), rect, QString(), [self] {
            if (self)
                fireAndLog(s("doing a task again"), self->redo());
        });
        r -= aw + 6;
    }
    const Glyph glyph = banner.kind == BannerKind::reading ? Glyph::menuBook
        : banner.kind == BannerKind::closed                ? Glyph::lockClock
                                                           : Glyph::lock;
    const QString message = bannerMessage(banner.kind);
    paintWith([box, c, glyph, message, actions, actionFont, r](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::color(c.borderSoft), 1));
        p.setBrush(theme::withOpacity(c.surface, 0.68));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QRectF icon(box.left() + 10, box.center().y() - 6.5, 13, 13);
        paintGlyph(p, icon, glyph, theme::color(c.textMuted));
        const QFont f = px(12);
        p.setFont(f);
        p.setPen(theme::color(c.textMuted));
        const QRectF text(icon.right() + 7, box.top(), std::max(0.0, r - icon.right() - 7), box.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(message, Qt::ElideRight, text.width()));
        for (const auto& a : actions) {
            const QRectF g(a.rect.left() + 8, a.rect.center().y() - 6, 12, 12);
            paintGlyph(p, g, a.glyph, theme::color(c.accentAlt));
            p.setFont(actionFont);
            p.setPen(theme::color(c.accentAlt));
            p.drawText(QRectF(g.right() + 4, a.rect.top(), a.rect.right() - g.right() - 4, a.rect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, a.label);
        }
    });
    // 6 above the box, 34 for the box and 6 below it: y moves by 46.
    y += kBannerHeight + 12;
}

// The row of clock times for the tasks of one group. A group of one has nothing to switch to, so
// it takes no height.
void InspectorPanel::layOutSiblings(double& y)
{
    if (m_snap.siblings.size() < 2)
        return;
    const auto& c = m_snap.colors;
    QPointer<InspectorPanel> self(this);
    const QFont f = px(11, QFont::DemiBold);
    double x = kPad;
    const double top = y + 4;
    for (const data::TaskBlock& sibling : m_snap.siblings) {
        const QString clock = models::formatClock(sibling.start);
        // Padding 8, dot 6, gap 5, the time, padding 9. The text therefore starts at 19, the
        // offset used when it is painted.
        const double cw = 8 + 6 + 5 + textWidth(clock, f) + 9;
        const QRectF chip(x, top, cw, kSiblingHeight);
        const bool self_ = sibling.id == m_taskId;
        const QColor color = QColor::fromRgba(X::color(sibling));
        paintWith([chip, clock, self_, color, c, f](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = color, line = color;
            fill.setAlphaF(0.18);
            line.setAlphaF(0.6);
            p.setPen(QPen(self_ ? line : theme::color(c.borderSoft), 1));
            p.setBrush(self_ ? fill : QColor(Qt::transparent));
            p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(chip.left() + 8, chip.center().y() - 3, 6, 6));
            p.setFont(f);
            p.setPen(theme::color(self_ ? c.text : c.textFaint));
            p.drawText(QRectF(chip.left() + 19, chip.top(), chip.width() - 19, chip.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       clock);
        });
        const QString id = sibling.id;
        // The panel's own task keeps a hit, so its chip can be found by key, but with an empty
        // tap: selecting it again would change nothing.
        addHit(s("sibling:") + id, chip, QString(), self_ ? std::function<void()>() : [self, id] {
            if (self && self->m_scope)
                self->m_scope->container().read(state::selectionProvider.notifier()).selectOnly(id);
        });
        x += cw + 6;
    }
    // With the 4 above, the 26 of the chips and the 6 below, y moves by 36.
    y = top + kSiblingHeight + 6;
}

// Centres one stack of lock, title, text, code pad and error line. Nothing of the task itself is
// drawn, and the pad is the only control.
void InspectorPanel::layOutSealed()
{
    const auto& c = m_snap.colors;
    const QRectF all(rect());
    const double w = std::min(280.0, all.width() - 2 * kPad);
    const QSize padSize = m_pad ? m_pad->sizeHint() : QSize();
    const double padH = padSize.height();
    const double errorH = m_sealError.isEmpty() ? 0 : 22;
    // The fixed parts come to 114. The error line adds 22, its gap of 4 and height of 18, only
    // while there is an error, so the stack moves up by 11 when one appears.
    const double total = 28 + 10 + 22 + 6 + 36 + 12 + padH + errorH;
    const double left = all.center().x() - w / 2;
    // In a panel too low for the stack the top stays at 12 and the lower end runs out of view.
    // With a height of 200 and a total of 314 the centred start would be -57.
    double y = std::max(kPad, all.center().y() - total / 2);
    const QRectF lock(all.center().x() - 14, y, 28, 28);
    const QRectF title(left, lock.bottom() + 10, w, 22);
    const QRectF text(left, title.bottom() + 6, w, 36);
    const QRectF pad(left, text.bottom() + 12, w, padH);
    const QRectF error(left, pad.bottom() + 4, w, 18);
    const QString errorText = m_sealError;
    paintWith([all, c, lock, title, text, error, errorText](QPainter& p) {
        p.fillRect(all, theme::withOpacity(c.surface, 0.75));
        paintGlyph(p, lock, Glyph::lock, theme::color(c.textFaint));
        p.setFont(px(15, QFont::Bold));
        p.setPen(theme::color(c.text));
        p.drawText(title, Qt::AlignCenter, s("Sealed"));
        p.setFont(px(12));
        p.setPen(theme::color(c.textMuted));
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, s("Enter the emoji code to view this task."));
        if (!errorText.isEmpty()) {
            p.setFont(px(11));
            p.setPen(theme::color(c.textFaint));
            p.drawText(error, Qt::AlignCenter, errorText);
        }
    });
    place(m_pad, pad);
}

// ---- painting and input ----

void InspectorPanel::paintEvent(QPaintEvent*)
{
    // Replays the steps of the last layOut in the order they were added. The steps made here hold
    // copies of their colours, rectangles and texts, so a changed snapshot shows up only after
    // another layOut.
    QPainter p(this);
    for (const auto& step : m_paint)
        step(p);
}

// Only remembers what was pressed; the action waits for the release. A key is stored and not a
// pointer to the hit, because committing the tags below lays the panel out again and replaces the
// whole list.
void InspectorPanel::mousePressEvent(QMouseEvent* event)
{
    m_pressed.clear();
    for (const Hit& h : m_hits) {
        if (h.rect.contains(event->position())) {
            m_pressed = h.key;
            break;
        }
    }
    if (m_tagField && !m_tagField->geometry().contains(event->position().toPoint()))
        commitTags();
    if (m_title && m_title->hasFocus())
        m_title->clearFocus(); // a tap outside the title saves it
}

// The hit is looked up again by its key, since the layout may have changed since the press. It
// must still exist and still contain the pointer, so sliding off a control before letting go
// cancels the tap.
void InspectorPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QString key = std::exchange(m_pressed, QString());
    if (key.isEmpty())
        return;
    const Hit* h = hit(key);
    if (h && h->rect.contains(event->position()))
        tap(key);
}

bool InspectorPanel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (const Hit& h : m_hits) {
            // Hits without a tooltip are passed over, so they end in the hiding branch below. The
            // hit's rectangle given to showText makes Qt hide the tip once the pointer leaves that
            // control.
            if (h.rect.contains(help->pos()) && !h.tooltip.isEmpty()) {
                QToolTip::showText(help->globalPos(), plainToolTip(h.tooltip), this, h.rect.toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return ConsumerWidget::event(event);
}

// ---- menus and the icon dialog ----

void InspectorPanel::openOutline()
{
    // The menu hangs from its button, so the button has to be in the current layout; with no pages
    // it is absent and no menu opens.
    const Hit* anchor = hit(s("nav:outline"));
    if (!anchor || !m_snap.task)
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(s("InspectorOutline"));
    // Every opening makes a new menu, and this attribute deletes it again on closing. Without it
    // the menus would pile up as children of the panel.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(220);
    menu->setMaximumWidth(340);
    QPointer<InspectorPanel> self(this);
    for (const OutlineEntry& entry : outlineEntries(m_snap.task->title, m_snap.pages, m_snap.page, m_snap.locked)) {
        using K = OutlineEntry::Kind;
        if (entry.kind == K::divider) {
            menu->addSeparator();
            continue;
        }
        // Depth is shown by leading spaces, three per level: a page at depth 2 gets six.
        const QString indent(entry.kind == K::page ? entry.depth * 3 : 0, u' ');
        // A menu reads "&" as a mnemonic mark; titles show it as typed.
        QAction* action = menu->addAction(indent + QString(entry.label).replace(u'&', s("&&")));
        action->setCheckable(entry.kind == K::page);
        action->setChecked(entry.current);
        action->setEnabled(entry.enabled);
        const int page = entry.page;
        // Page entries go to that page. The others move the page now shown, and their number names
        // the new parent.
        if (entry.kind == K::page) {
            connect(action, &QAction::triggered, this, [self, page] {
                if (self)
                    self->showPage(page);
            });
        } else {
            connect(action, &QAction::triggered, this, [self, page] {
                if (!self)
                    return;
                auto repo = self->m_scope ? self->m_scope->container().read(state::taskRepositoryProvider) : nullptr;
                // The number is looked up when the entry is chosen, because pages may have been
                // added or removed while the menu was open. A parent of 1 or less is passed on as
                // no parent, so the page moves to the top level.
                const auto number = self->currentNumber(self->m_snap.pageId);
                if (repo && number)
                    fireAndLog(s("moving a page"), repo->movePage(self->m_taskId, *number,
                                                                  page <= 1 ? std::nullopt : std::optional<int>(page)));
            });
        }
    }
    menu->popup(mapToGlobal(anchor->rect.bottomLeft().toPoint()));
}

void InspectorPanel::openPdfMenu()
{
    const Hit* anchor = hit(s("pdf"));
    if (!anchor || !m_snap.task)
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(s("InspectorPdfMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<InspectorPanel> self(this);
    // A copy, so the export works on the task as it was when the menu opened, even if the snapshot
    // is replaced meanwhile.
    const data::TaskBlock task = *m_snap.task;
    connect(menu->addAction(s("Export as PDF")), &QAction::triggered, this, [self, task] {
        if (self)
            fireAndLog(s("exporting a PDF"), exportTaskAsPdf(self.data(), self->container().read(state::taskRepositoryProvider), task));
    });
    connect(menu->addAction(s("Send as fillable form")), &QAction::triggered, this, [self, task] {
        if (self)
            fireAndLog(s("exporting a fillable form"), exportFillablePage(self.data(), self->container().read(state::taskRepositoryProvider), task));
    });
    menu->popup(mapToGlobal(anchor->rect.bottomLeft().toPoint()));
}

Task<void> InspectorPanel::pickIcon()
{
    QPointer<InspectorPanel> self(this);
    if (!m_snap.task)
        co_return;
    // The id, the current icon and the repository are taken before the wait. Nothing after it
    // touches the panel, so the choice is still stored if the panel closes while the dialog is
    // open.
    const QString id = m_taskId;
    const std::optional<QString> current = m_snap.task->icon;
    auto repo = m_scope ? m_scope->container().read(state::taskRepositoryProvider) : nullptr;
    // The window is the parent, not the panel: a child of the panel would be destroyed along with
    // it.
    auto* dialog = new IconDialog(current.value_or(QString()), current && !current->isEmpty(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // The shared holder has to be fetched before waiting, since the dialog deletes itself on
    // closing and could not be asked afterwards.
    const std::shared_ptr<std::optional<QString>> answer = dialog->answerHolder();
    co_await views::DialogAnswer(dialog);
    // No answer leaves the icon as it is. An empty answer is something else: it goes on and clears
    // the icon.
    if (!*answer || !repo)
        co_return;
    const QString icon = clampIcon(**answer);
    co_await repo->setIcon(id, icon.isEmpty() ? std::nullopt : std::optional<QString>(icon));
}

} // namespace tavrin::widgets::inspector
