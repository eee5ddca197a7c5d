/*
 * Builds the timeline group of the bar: the two-part create button, the buttons that open sheets,
 * the timeline lock and the tool picker. buildTimelineTools runs on each build and reads the lock
 * and the current tool through watches, so a tap only writes to a holder and the new look comes
 * back with the rebuild that follows. Handlers outlive the ToolbarBuild that made them, so they
 * hold a guarded pointer to the row or the scope, or a reference to the container, and no
 * reference to the build. A button whose handler is empty counts as disabled.
 */
#include "widgets/toolbar/toolbar_groups.h"

#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_chrome_state.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_theme.h"
#include "widgets/common/sheets.h"
#include "widgets/theme/themed_surfaces.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace tavrin::widgets {

using state::TimelineTool;

namespace {

// Decodes as UTF-8 because some literals here go beyond ASCII, such as the dash and the middle dot
// in the tooltips.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kGlyph = 16;
constexpr int kCreatePad = 10;
constexpr int kGlyphTextGap = 5;
constexpr int kFocusPad = 9;

QFont createFont()
{
    QFont font = theme::AppTheme::bodyFont(13);
    font.setBold(true);
    return font;
}

// Room around the box for the rings: the outermost lies 4 px out and its 2 px pen adds 1 px, so 5
// of the 6 px are used and nothing is cut off at the image's edge.
constexpr int kShadowMargin = 6;

// The button's soft shadow (about 8 px of blur): rings fading out around
// the box, drawn once per size and colour.
QImage softShadow(QSizeF box, double radius, QColor color, qreal dpr)
{
    // Size and colour must be in the key, since keptPainting adds only the pixel ratio. The radius
    // is left out because the one caller passes a constant; a second radius would have to join the
    // key.
    const QString key = QStringLiteral("shadow/%1x%2/%3").arg(box.width()).arg(box.height()).arg(color.rgba());
    const QSizeF outer(box.width() + 2 * kShadowMargin, box.height() + 2 * kShadowMargin);
    return keptPainting(key, outer, dpr, [&](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        const QRectF inner(kShadowMargin, kShadowMargin, box.width(), box.height());
        // The rings take 0.4, 0.3, 0.2 and 0.1 of the colour's alpha, so a colour at 0.40 gives
        // 0.16 next to the box and 0.04 at the outside. They step by 1 px but are 2 px wide, so
        // neighbours overlap and blend.
        for (int i = 1; i <= 4; ++i) {
            QColor ring = color;
            ring.setAlphaF(color.alphaF() * (1.0 - i / 5.0) * 0.5);
            p.setPen(QPen(ring, 2));
            p.drawRoundedRect(inner.adjusted(-i, -i, i, i), radius + i, radius + i);
        }
    });
}

// Returns an empty function when the sheet has no opener, which leaves the button disabled. That
// test runs at build time, so an opener registered later counts from the next build on.
std::function<void()> sheetOpener(ToolbarBuild& build, Sheet sheet)
{
    if (!hasSheetOpener(sheet))
        return {};
    // The row may be destroyed between the build and the tap, so it is held by a guarded pointer
    // and tested again in the handler.
    QPointer<QWidget> context(&build.row());
    return [context, sheet] {
        if (context)
            showSheet(sheet, context);
    };
}

} // namespace

// ---- the create button ----

CreateAndFocusButton::CreateAndFocusButton(std::function<void()> onCreate, std::function<void()> onFocus)
    : ToolbarControl(kCreateButtonKey), m_onCreate(std::move(onCreate)), m_onFocus(std::move(onFocus)),
      m_font(createFont()),
      m_createWidth(kCreatePad + kGlyph + kGlyphTextGap + QFontMetrics(m_font).horizontalAdvance(s("Block")) + kCreatePad)
{
}

// Measured once in the constructor with the font that paint uses. size, zoneAt and paint all take
// the split from here, so the drawn halves and the tapped halves agree.
int CreateAndFocusButton::createWidth(const ToolbarLook&) const
{
    return m_createWidth;
}

// The left half, a 1 px separator, then the flame with 9 px on either side. With a text 34 px wide
// the left half is 10 + 16 + 5 + 34 + 10 = 75 px and the button 75 + 1 + 34 = 110 px.
QSize CreateAndFocusButton::size(const ToolbarLook& look) const
{
    return {createWidth(look) + 1 + kFocusPad + kGlyph + kFocusPad, look.metrics->toolButtonSize};
}

// Tests x alone, so the point must already lie inside the control. The separator's pixel belongs
// to the right half: with a left half of 75 px, x = 74.9 gives 0 and x = 75 gives 1.
int CreateAndFocusButton::zoneAt(QPointF local, const ToolbarLook& look) const
{
    return local.x() < createWidth(look) ? 0 : 1;
}

QString CreateAndFocusButton::tooltip(int zone) const
{
    if (zone == 0)
        return s("Create a 30-minute block starting now");
    if (zone == 1)
        return s("Focus session — pick a length, get sprints and breaks (Ctrl+F)");
    return {};
}

// The result may be empty, for an unknown zone or a half that got no handler, so it has to be
// tested before it is called.
std::function<void()> CreateAndFocusButton::tap(int zone) const
{
    return zone == 0 ? m_onCreate : zone == 1 ? m_onFocus : std::function<void()>();
}

// Paints from back to front: shadow, fill, press tint, then glyphs, text and separator. The pack's
// image wins over its gradient, and the palette's surface colours serve when there is neither;
// only that last fill gets an outline.
void CreateAndFocusButton::paint(QPainter& p, const QRectF& rect, const ToolbarLook& look, int pressedZone) const
{
    constexpr double kRadius = 8;
    const theme::TavrixColors& c = look.colors;
    const theme::SurfaceFill& fill = look.pack.buttonFill;
    const bool hasColors = fill.gradientColors && !fill.gradientColors->isEmpty();
    QPainterPath shape;
    shape.addRoundedRect(rect, kRadius, kRadius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor shadow = hasColors ? theme::withOpacity(fill.gradientColors->first(), 0.40)
                                    : theme::withOpacity(c.highlight, 0.16);
    // The image carries its margin, so it starts 6 px left of the box and, with the shadow dropped
    // by 1 px, 5 px above it: a box at (100, 10) puts it at (94, 5).
    p.drawImage(rect.topLeft() + QPointF(-kShadowMargin, 1 - kShadowMargin),
                softShadow(rect.size(), kRadius, shadow, p.device() ? p.device()->devicePixelRatioF() : 1.0));
    if (!look.buttonImage.isNull()) {
        p.save();
        p.setClipPath(shape);
        drawCover(p, rect, look.buttonImage);
        // The share is capped at 1 to keep the alpha within 255: 0.4 gives 102, and 1.5 gives 255
        // instead of an invalid colour.
        if (fill.imageDarken > 0)
            p.fillRect(rect, QColor(0, 0, 0, qRound(255 * std::min(1.0, fill.imageDarken))));
        p.restore();
    } else {
        QLinearGradient g(rect.topLeft(), rect.bottomRight());
        if (hasColors) {
            const QList<quint32>& colors = *fill.gradientColors;
            g.setColorAt(0, QColor::fromRgba(colors.first()));
            // A pack with a single colour uses it at both ends, which makes a flat fill; colours
            // after the second are ignored.
            g.setColorAt(1, QColor::fromRgba(colors.size() > 1 ? colors[1] : colors.first()));
        } else {
            g.setColorAt(0, QColor::fromRgba(c.surfaceRaised));
            g.setColorAt(1, QColor::fromRgba(c.surface));
        }
        p.fillPath(shape, g);
        if (!hasColors) {
            p.setPen(QPen(theme::withOpacity(c.highlight, 0.45), 1));
            p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
        }
    }
    const int left = createWidth(look);
    // A negative zone means no press. The clip keeps the tint inside the rounded corners, and the
    // separator's pixel stays out of both halves: with the widths 75 and 110 the right one covers
    // 76 to 110.
    if (pressedZone >= 0) {
        p.save();
        p.setClipPath(shape);
        const QRectF half = pressedZone == 0 ? QRectF(rect.left(), rect.top(), left, rect.height())
                                             : QRectF(rect.left() + left + 1, rect.top(), rect.width() - left - 1,
                                                      rect.height());
        p.fillRect(half, theme::withOpacity(c.highlight, 0.10));
        p.restore();
    }
    const QColor ink = QColor::fromRgba(c.highlight);
    const double glyphTop = rect.center().y() - kGlyph / 2.0;
    paintGlyph(p, QRectF(rect.left() + kCreatePad, glyphTop, kGlyph, kGlyph), Glyph::add, ink);
    p.setFont(m_font);
    p.setPen(ink);
    const double textLeft = rect.left() + kCreatePad + kGlyph + kGlyphTextGap;
    p.drawText(QRectF(textLeft, rect.top(), left - (textLeft - rect.left()), rect.height()),
               Qt::AlignVCenter | Qt::AlignLeft, s("Block"));
    // Rounded down to whole pixels so the 1 px line stays sharp when the box sits at a fractional
    // position.
    p.fillRect(QRectF(std::floor(rect.left()) + left, std::floor(rect.center().y() - 8), 1, 16),
               theme::withOpacity(c.highlight, 0.30));
    // No focus picker to open yet: the flame is dimmed like a disabled icon.
    const QColor flame = m_onFocus ? ink : theme::withOpacity(c.textFaint, 0.6);
    paintGlyph(p, QRectF(rect.left() + left + 1 + kFocusPad, glyphTop, kGlyph, kGlyph), Glyph::flame, flame);
    p.restore();
}

// ---- quick create ----

Task<void> quickCreate(QPointer<ProviderScope> scope)
{
    if (!scope)
        co_return;
    // The shared pointer keeps the repository alive while the coroutine is suspended, even if the
    // scope goes away meanwhile.
    const std::shared_ptr<state::TaskRepository> repo = scope->container().read(state::taskRepositoryProvider);
    // Read once, so start and end are exactly 1800 seconds apart.
    const DateTime now = DateTime::now();
    const data::TaskBlock made = co_await repo->createBlock(now, now + Duration::fromSeconds(1800));
    // The scope may have been destroyed or its container disposed during the wait. The block has
    // been created by then; only selecting it is skipped.
    if (!scope || scope->container().isDisposed())
        co_return;
    scope->container().read(state::selectionProvider.notifier()).selectOnly(made.id);
}

// ---- the Hookwork button ----

ToolIcon homeworkToolButton(ProviderContainer& container, const std::optional<QString>& taskId)
{
    if (!taskId)
        return {iconGlyph(Glyph::book), s("Hookwork — select a task first"), {}};
    // The id is copied, since the caller's optional need not live until the tap. The container is
    // held by reference and must outlive the button.
    return {iconGlyph(Glyph::book), s("Hookwork"), [&container, id = *taskId] {
                container.read(state::bottomInspectorProvider.notifier()).set(id);
            }};
}

// ---- the group ----

void buildTimelineTools(ToolbarBuild& build)
{
    ProviderContainer& c = build.container();
    const bool locked = build.watch(state::timelineLockedProvider);
    const TimelineTool tool = build.watch(state::timelineToolProvider);
    QPointer<ProviderScope> scope(&ProviderScope::of(&build.row()));

    build.add(std::make_shared<CreateAndFocusButton>(
        [scope] { fireAndLog(s("creating a block"), quickCreate(scope)); }, sheetOpener(build, Sheet::focusTemplates)));
    build.gap(2);
    build.icon(s("voice"), {iconGlyph(Glyph::mic), s("Voice"), sheetOpener(build, Sheet::voiceCapture)});
    build.gap(2);
    build.icon(s("dayPlan"), {iconGlyph(Glyph::sunrise), s("Day Plan  ·  Ctrl+P"), sheetOpener(build, Sheet::dayPlan)});
    build.gap(2);
    // No task is passed, so in this group the button is shown disabled.
    build.icon(s("hookwork"), homeworkToolButton(c, std::nullopt));
    build.gap(2);
    build.icon(s("quotes"), {iconGlyph(Glyph::quote), s("Quotes"), sheetOpener(build, Sheet::quotes)});
    build.divider();
    ToolIcon lock{iconGlyph(locked ? Glyph::lock : Glyph::lockOpen), locked ? s("Unlock timeline") : s("Lock timeline"),
                  [&c] {
                      // Flips the state found at the tap rather than the value captured at the
                      // build, so the toggle follows the holder even if it has changed since.
                      auto& holder = c.read(state::timelineLockedProvider.notifier());
                      holder.set(!holder.state());
                  }};
    lock.active = locked;
    build.icon(s("lock"), lock);
    build.divider();

    ToolIcon select{iconGlyph(Glyph::nearMe), s("Select"), [&c] {
                        c.read(state::timelineToolProvider.notifier()).set(TimelineTool::select);
                        // Choosing Select also drops the selected ping; the toggles below leave it
                        // alone.
                        c.read(state::selectedPingIdProvider.notifier()).set(std::nullopt);
                    }};
    select.active = tool == TimelineTool::select;
    build.icon(s("tool:select"), select);
    struct Toggle {
        TimelineTool tool;
        const char* key;
        Glyph glyph;
        const char* tooltip;
    };
    constexpr Toggle kToggles[] = {
        {TimelineTool::split, "tool:split", Glyph::split, "Split"},
        {TimelineTool::cut, "tool:cut", Glyph::cut, "Cut"},
        {TimelineTool::ping, "tool:ping", Glyph::mapPin, "Ping"},
        {TimelineTool::gapFinder, "tool:gaps", Glyph::moreTime, "Gaps"},
    };
    for (const Toggle& t : kToggles) {
        build.gap(2);
        ToolIcon icon{iconGlyph(t.glyph), s(t.tooltip), [&c, which = t.tool] {
                          auto& holder = c.read(state::timelineToolProvider.notifier());
                          // Tapping the current tool returns to Select: with Split on, a tap on
                          // Split gives Select and a tap on Cut gives Cut. The tool is copied into
                          // the handler because the table ends with this function.
                          holder.set(holder.state() == which ? TimelineTool::select : which);
                      }};
        icon.active = tool == t.tool;
        build.icon(s(t.key), icon);
    }
}

} // namespace tavrin::widgets
