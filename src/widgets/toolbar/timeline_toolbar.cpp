/*
 * Chooses the group of tools to show and rebuilds the whole row from it. rebuild() watches the
 * providers, condenses them into ToolbarHolders, and chooseGroup picks one group; that group's
 * builder appends controls to a ToolbarBuild, buildTail adds the shared end, and the row receives
 * the finished list. Controls are found again by their string keys, for popovers and tour anchors
 * alike, so a key must be the same wherever it is used. Taps outlive the build that made them and
 * therefore check a guarded pointer and read the providers anew.
 */
#include "widgets/toolbar/timeline_toolbar.h"

#include "models/tasks/task_block_x.h"
#include "state/online/share_host.h"
#include "state/repository/task_repository_provider.h"
#include "state/settings/hero_layout_provider.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_chrome_state.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/toolbar_channels.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/theme_assets.h"
#include "theme/theme_pack_providers.h"
#include "widgets/common/above_popover.h"
#include "widgets/common/named_views.h"
#include "widgets/common/sheets.h"
#include "widgets/common/tour_anchor.h"
#include "widgets/theme/themed_surfaces.h"
#include "widgets/toolbar/canvas_tools.h"
#include "widgets/toolbar/page_block_tools.h"
#include "widgets/toolbar/share_popover.h"
#include "widgets/toolbar/tile_tools.h"
#include "widgets/toolbar/toolbar_groups.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tavrin::widgets {

using state::WorkspaceView;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Builders set from outside, by group; a group with no entry gets the built-in one in rebuild().
// The map is a local static so that it exists at the first call, even one made during static
// initialisation.
QHash<int, ToolGroupBuilder>& groupBuilders()
{
    static QHash<int, ToolGroupBuilder> map;
    return map;
}

// Starts with the real popover but may be replaced by an empty function, so callers test it before
// calling.
SharePopoverMaker& sharePopoverMaker()
{
    static SharePopoverMaker maker = [](const data::TaskBlock& task) { return new SharePopover(task); };
    return maker;
}

struct ViewEntry {
    WorkspaceView view;
    const char* label;
    Glyph glyph;
};

// The order here is the order of the menu's rows: indexOf, rowRect and rowAt all count by it.
constexpr ViewEntry kViews[] = {
    {WorkspaceView::timeline, "Timeline", Glyph::timeline}, {WorkspaceView::board, "Board", Glyph::kanban},
    {WorkspaceView::table, "Table", Glyph::tableRows},      {WorkspaceView::month, "Month", Glyph::monthGrid},
    {WorkspaceView::gallery, "Gallery", Glyph::gallery},
};

// A view not in the table counts as the first row, so entryOf has an entry to return for any
// value.
int indexOf(WorkspaceView view)
{
    for (int i = 0; i < int(std::size(kViews)); ++i)
        if (kViews[i].view == view)
            return i;
    return 0;
}

const ViewEntry& entryOf(WorkspaceView view) { return kViews[indexOf(view)]; }

constexpr int kViewRow = 36;
constexpr int kViewMenuPadding = 6;
// The height follows the table: five rows of 36 and 6 px above and below make 192.
constexpr QSize kViewMenuSize(172, int(std::size(kViews)) * kViewRow + 2 * kViewMenuPadding);

// The view switcher's menu: the five views, the current one in the accent.
class ViewMenu : public ConsumerWidget {
    Q_OBJECT

public:
    ViewMenu(QWidget* window, WorkspaceView current) : ConsumerWidget(window), m_current(current)
    {
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        // Nobody else deletes the menu: closing it, by a choice, Escape or a click outside, is
        // what frees it.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(s("ViewSwitcherMenu"));
        // Without tracking, moves arrive only while a button is held and the hover would not
        // follow the pointer.
        setMouseTracking(true);
        setFixedSize(kViewMenuSize);
    }

    // Shared by painting and hit testing, so what is lit is what is clicked. Row 2 starts at 6 + 2
    // × 36 = 78 and ends before 114.
    QRect rowRect(int index) const { return {0, kViewMenuPadding + index * kViewRow, width(), kViewRow}; }

protected:
    void rebuild() override
    {
        // Watched, so a theme change repaints a menu that is already open.
        m_colors = watch(theme::appColorsProvider);
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(m_colors.border), 1));
        p.setBrush(QColor::fromRgba(m_colors.surfaceRaised));
        // The half pixel puts the 1 px border on pixel centres, where it stays sharp and inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
        for (int i = 0; i < int(std::size(kViews)); ++i) {
            const ViewEntry& e = kViews[i];
            const QRect r = rowRect(i);
            const bool current = e.view == m_current;
            // Painted before the glyph and the label so that it lies beneath them.
            if (i == m_hover) {
                p.setPen(Qt::NoPen);
                p.setBrush(theme::withOpacity(m_colors.text, 0.06));
                p.drawRoundedRect(QRectF(r).adjusted(5, 1, -5, -1), 6, 6);
            }
            const QColor ink = QColor::fromRgba(current ? m_colors.accent : m_colors.textMuted);
            // QRect::center() is a whole number: in the first row, top 6 and height 36, it gives
            // 23, so the 15 px glyph runs from 16 to 31.
            paintGlyph(p, QRectF(r.left() + 14, r.center().y() - 7.5 + 0.5, 15, 15), e.glyph, ink);
            QFont font = theme::AppTheme::bodyFont(13);
            font.setBold(current);
            p.setFont(font);
            p.setPen(current ? ink : QColor::fromRgba(m_colors.text));
            p.drawText(QRect(r.left() + 40, r.top(), r.width() - 50, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       s(e.label));
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            close();
        else
            ConsumerWidget::keyPressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The padding gives -1, which clears the hover; a repaint comes only when the row under
        // the pointer changes.
        const int hover = rowAt(event->position().toPoint());
        if (hover != m_hover) {
            m_hover = hover;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int index = rowAt(event->position().toPoint());
        // A release on the padding chooses nothing and leaves the menu open.
        if (index < 0)
            return;
        // Set before close(), which starts the menu's deletion.
        container().read(state::workspaceViewProvider.notifier()).set(kViews[index].view);
        close();
    }

private:
    int rowAt(QPoint point) const
    {
        for (int i = 0; i < int(std::size(kViews)); ++i)
            if (rowRect(i).contains(point))
                return i;
        return -1;
    }

    WorkspaceView m_current;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    int m_hover = -1;
};

void openViewMenu(QWidget* anchor, WorkspaceView current)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    // Without a visible anchor there is no place to open at.
    if (!window || !anchor->isVisible())
        return;
    auto* menu = new ViewMenu(window, current);
    // The place is worked out in window coordinates, where the clamping to the window's edges
    // happens, and turned into global ones last, because a popup is moved on the screen.
    const QRect inWindow(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    menu->move(window->mapToGlobal(viewMenuRect(inWindow, window->size(), current).topLeft()));
    menu->show();
}

} // namespace

// Lays the current view's row over the middle of the anchor. For the third row its middle is 6 +
// 72 + 18 = 96 px down the menu; an anchor at y 400, 40 high, has its middle at 420, so the menu's
// top is 324 before clamping.
QRect viewMenuRect(const QRect& anchor, const QSize& window, WorkspaceView current)
{
    const int rowMiddle = kViewMenuPadding + indexOf(current) * kViewRow + kViewRow / 2;
    const int top = anchor.y() + anchor.height() / 2 - rowMiddle;
    // std::clamp needs its lower bound not to exceed the upper. In a window too short for the menu
    // the inner max makes both the margin, and the menu starts there.
    const int y = std::clamp(top, kPopoverMargin,
                             std::max(kPopoverMargin, window.height() - kPopoverMargin - kViewMenuSize.height()));
    // Only the horizontal place is taken from the popover rule; the vertical one is the row
    // alignment above.
    const int x = abovePopoverRect(anchor, window, kViewMenuSize, 0).x();
    return {QPoint(x, y), kViewMenuSize};
}

namespace {

// A tool icon for a sheet: disabled, tooltip kept, while no opener exists.
std::function<void()> sheetTap(QWidget* context, Sheet sheet)
{
    // Tested while the bar is built, so an opener added later counts from the next rebuild.
    if (!hasSheetOpener(sheet))
        return {};
    QPointer<QWidget> guard(context);
    return [guard, sheet] {
        if (guard)
            showSheet(sheet, guard);
    };
}

} // namespace

// ---- which group ----

GroupChoice chooseGroup(const ToolbarHolders& h)
{
    // The first match wins, so the order of these tests is the priority. The second value is
    // compact: true cuts the tail down to undo and redo.
    if (h.gameIsOnScreen)
        return {ToolGroup::none, true};
    // Both are needed: a canvas controller that is present while another surface is active falls
    // through to the tests below.
    if (h.canvasController && h.canvasIsActiveSurface)
        return {ToolGroup::canvasTools, true};
    if (h.descriptionController)
        return {ToolGroup::typingTools, false};
    if (h.pageBlockController)
        return {ToolGroup::pageBlockTools, false};
    if (h.taskSelected)
        return {ToolGroup::blockActions, false};
    if (h.pingSelected)
        return {ToolGroup::pingActions, false};
    if (h.tileSelected)
        return {ToolGroup::tileTools, false};
    // Comes after the selections: a task selected while the board is on screen shows the block
    // actions, with the full tail.
    if (h.boardIsOnScreen)
        return {ToolGroup::moodboardTools, true};
    return {ToolGroup::timelineTools, false};
}

// ---- building a row ----

ToolbarBuild::ToolbarBuild(WidgetRef& ref, ToolbarRow& row, ToolbarLook look)
    : m_ref(ref), m_row(row), m_look(std::move(look))
{
}

void ToolbarBuild::add(std::shared_ptr<const ToolbarControl> control)
{
    m_controls.append(std::move(control));
}

void ToolbarBuild::icon(const QString& key, ToolIcon icon)
{
    add(std::make_shared<ToolIconControl>(key, std::move(icon)));
}

void ToolbarBuild::divider()
{
    // Dividers and gaps share one counter, so their keys never meet: divider#1, gap#2, divider#3.
    // Each rebuild uses a new ToolbarBuild, so the same sequence of calls gives the same keys
    // again.
    add(std::make_shared<DividerControl>(s("divider#") + QString::number(++m_auto)));
}

void ToolbarBuild::gap(int width)
{
    add(std::make_shared<GapControl>(s("gap#") + QString::number(++m_auto), width));
}

// Returns the builder that was set before, empty if none, so that a caller can put it back. An
// empty builder removes the entry and the built-in group returns.
ToolGroupBuilder setToolGroupBuilder(ToolGroup group, ToolGroupBuilder builder)
{
    ToolGroupBuilder previous = groupBuilders().value(int(group));
    if (builder)
        groupBuilders().insert(int(group), std::move(builder));
    else
        groupBuilders().remove(int(group));
    return previous;
}

SharePopoverMaker setSharePopoverMaker(SharePopoverMaker maker)
{
    return std::exchange(sharePopoverMaker(), std::move(maker));
}

int sharePopoverHeight(models::BlockState state, bool hostAvailable)
{
    // Three entries of 56 px are constant; a completed task and an available host add one each, so
    // the height runs from 168 to 280.
    const int entries = 3 + (state == models::BlockState::completed ? 1 : 0) + (hostAvailable ? 1 : 0);
    return 56 * entries;
}

// ---- the bar ----

TimelineToolbar::TimelineToolbar(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(s("TimelineToolbar"));
    // A click on the bar leaves the keyboard focus where it was, which the typing tools rely on.
    setFocusPolicy(Qt::NoFocus);
    // Made before the row, so the row is stacked above the strip.
    m_strip = new ThemedEdgeStrip([](const theme::ThemePack& pack) { return pack.toolbarEdge; },
                                  theme::metricsOf(this).toolbarHeight, this);
    m_row = new ToolbarRow(this);
}

void TimelineToolbar::rebuild()
{
    ProviderContainer& c = container();
    ToolbarLook look;
    look.colors = watch(theme::appColorsProvider);
    look.pack = watch(theme::activeThemePackProvider);
    look.metrics = &theme::metricsOf(this);
    if (look.pack.buttonFill.hasImage())
        look.buttonImage = theme::loadThemeImage(*look.pack.buttonFill.image);
    // Kept for paintEvent, which runs outside rebuild().
    m_colors = look.colors;

    const state::SelectionState selection = watch(state::selectionProvider);
    ToolbarHolders holders;
    // All are watched before the choice, whichever group wins. Testing them one by one inside the
    // choice would leave the later ones unwatched, and their changes could be missed.
    holders.gameIsOnScreen = watch(state::gameIsOnScreenProvider);
    holders.canvasController = watch(state::canvasToolbarProvider).has_value();
    holders.canvasIsActiveSurface = watch(state::activeSurfaceProvider) == state::ActiveSurface::canvas;
    holders.descriptionController = watch(state::descriptionFormatControllerProvider).has_value();
    holders.pageBlockController = watch(state::pageBlockToolbarProvider).has_value();
    holders.taskSelected = selection.hasSelection();
    holders.pingSelected = watch(state::selectedPingIdProvider).has_value();
    holders.tileSelected = watch(state::heroSelectedTileProvider).has_value();
    holders.boardIsOnScreen = watch(state::boardIsOnScreenProvider);
    m_choice = chooseGroup(holders);

    // Stays empty for several tasks, for other groups and until the stream has its first value;
    // the last slot then shows the recap. isSingle() is tested first because soleId() is
    // dereferenced.
    std::optional<data::TaskBlock> soleTask;
    if (m_choice.group == ToolGroup::blockActions && selection.isSingle()) {
        const AsyncValue<std::optional<data::TaskBlock>> row = watch(state::blockStreamProvider(*selection.soleId()));
        if (row.hasValue())
            soleTask = row.value();
    }

    ToolbarBuild build(ref(), *m_row, look);
    // A builder set from outside replaces the group's own tools only; the tail is added either
    // way.
    if (const ToolGroupBuilder custom = groupBuilders().value(int(m_choice.group)))
        custom(build);
    else
        switch (m_choice.group) {
        case ToolGroup::timelineTools:
            buildTimelineTools(build);
            break;
        case ToolGroup::typingTools:
            // Read, not watched: rebuild() already watches it above. The test unwraps the optional
            // for the builder.
            if (const auto controller = c.read(state::descriptionFormatControllerProvider))
                buildTypingTools(build, *controller);
            break;
        case ToolGroup::pingActions:
            buildPingActions(build);
            break;
        case ToolGroup::blockActions:
            buildBlockActions(build);
            break;
        case ToolGroup::canvasTools:
            if (const auto controller = c.read(state::canvasToolbarProvider))
                buildCanvasTools(build, *controller);
            break;
        case ToolGroup::pageBlockTools:
            if (const auto controller = c.read(state::pageBlockToolbarProvider))
                buildPageBlockTools(build, *controller);
            break;
        case ToolGroup::tileTools:
            buildTileTools(build);
            break;
        // The empty group and any group without a case here show only the tail, unless a builder
        // was set for them.
        default:
            break;
        }
    buildTail(build, soleTask);
    // Needed here as well as on a resize, since a new theme can change the bar's height or whether
    // the strip has a texture.
    place();
    m_row->setControls(build.take(), look);
    // Done after setControls, when the row knows the new keys. A key that is absent, such as
    // search in a compact bar, is skipped, and an anchor that already carries its TourAnchor does
    // not get a second one.
    for (const auto& [key, target] : tourTargets())
        if (m_row->rectOf(key)) {
            QWidget* anchor = m_row->anchorFor(key);
            if (!anchor->findChild<TourAnchor*>())
                new TourAnchor(target, anchor);
        }
    update();
}

void TimelineToolbar::buildTail(ToolbarBuild& build, const std::optional<data::TaskBlock>& soleTask)
{
    ProviderContainer& c = build.container();
    QPointer<TimelineToolbar> self(this);
    build.divider();
    // A compact bar goes straight from the divider to undo and redo.
    if (!m_choice.compact) {
        build.icon(s("today"), {iconGlyph(Glyph::calendarToday), s("Today"), [self] {
                                    if (self)
                                        self->container().read(state::timelineViewportProvider.notifier()).jumpToToday();
                                }});
        build.divider();
        const WorkspaceView view = build.watch(state::workspaceViewProvider);
        const ViewEntry& entry = entryOf(view);
        ToolIcon face{iconGlyph(entry.glyph), s(entry.label) + s(" view — switch view"), [self, view] {
                          if (self)
                              openViewMenu(self->m_row->anchorFor(s("viewSwitcher")), view);
                      }};
        // Lit for any view but the timeline.
        face.active = view != WorkspaceView::timeline;
        build.icon(s("viewSwitcher"), face);
        build.gap(2);
        build.icon(s("files"), {iconGlyph(Glyph::folder), s("Files"), sheetTap(this, Sheet::files)});
        build.gap(2);
        build.icon(s("linkGraph"),
                   {iconGlyph(Glyph::hub), s("Knowledge graph  ·  Ctrl+G"), sheetTap(this, Sheet::linkGraph)});
        build.gap(2);
        build.icon(s("search"),
                   {iconGlyph(Glyph::search), s("Search  ·  Ctrl+K"), sheetTap(this, Sheet::commandPalette)});
        build.gap(2);
    }
    // Every write names the newest step: only whether there is one to undo
    // or redo changes the bar, the names are read when a tooltip shows.
    const auto [canUndo, canRedo] = build.watch(state::undoManagerProvider.select(
        [](const state::UndoState& u) { return std::pair(u.canUndo, u.canRedo); }));
    // Makes a function that runs when the tooltip shows, so it names the step of that moment: a
    // label "move" reads "Undo move", no label just "Undo".
    auto undoTip = [self](bool redo) {
        return [self, redo] {
            if (!self)
                return QString();
            const state::UndoState undo = self->container().read(state::undoManagerProvider);
            const std::optional<QString>& label = redo ? undo.redoLabel : undo.undoLabel;
            const QString verb = redo ? s("Redo") : s("Undo");
            return label ? verb + s(" ") + *label : verb;
        };
    };
    auto undoTap = [self](bool redo) {
        return [self, redo] {
            if (!self)
                return;
            auto& notifier = self->container().read(state::undoManagerProvider.notifier());
            fireAndLog(redo ? s("redoing") : s("undoing"), redo ? notifier.redo() : notifier.undo());
        };
    };
    // The empty function leaves the icon without a tap while there is nothing to undo; the same
    // holds for redo.
    ToolIcon undoIcon{iconGlyph(Glyph::undo), s("Undo"),
                      canUndo ? std::function<void()>(undoTap(false)) : std::function<void()>()};
    undoIcon.tooltipNow = undoTip(false);
    build.icon(s("undo"), undoIcon);
    build.gap(2);
    ToolIcon redoIcon{iconGlyph(Glyph::redo), s("Redo"),
                      canRedo ? std::function<void()>(undoTap(true)) : std::function<void()>()};
    redoIcon.tooltipNow = undoTip(true);
    build.icon(s("redo"), redoIcon);
    if (m_choice.compact)
        return;
    build.gap(6);
    ToolIcon flex;
    flex.tint = build.look().colors.accent;
    // One key serves two uses: sharing when exactly one task is known, the recap otherwise.
    if (soleTask) {
        flex.glyph = iconGlyph(Glyph::share);
        flex.tooltip = s("Share, export, or back up this task");
        if (sharePopoverMaker()) {
            // Host and task state are settled here, and the tap carries the height worked out from
            // them.
            const bool available = c.read(state::shareHostProvider)->available();
            const int height = sharePopoverHeight(models::TaskBlockX::blockState(*soleTask), available);
            // The task is copied, because soleTask lives only as long as the rebuild.
            flex.onTap = [self, task = *soleTask, height] {
                // Tested again, since the maker can be replaced between the build and the tap.
                if (!self || !sharePopoverMaker())
                    return;
                fireAndLog(s("showing the share popover"),
                           showAbovePopover(self->m_row->anchorFor(s("flexSlot")), sharePopoverMaker()(task), height));
            };
        }
    } else {
        flex.glyph = iconGlyph(Glyph::sparkle);
        flex.tooltip = s("Recap — flex your streak, consistency, and top moments");
        flex.onTap = sheetTap(this, Sheet::recap);
    }
    build.icon(s("flexSlot"), flex);
}

// These keys must match the ones the builders use, or the tour finds no place to point at.
QList<std::pair<QString, state::TourTarget>> TimelineToolbar::tourTargets()
{
    return {{s("search"), state::TourTarget::search}, {kCreateButtonKey, state::TourTarget::createBlock}};
}

void TimelineToolbar::resizeEvent(QResizeEvent*)
{
    place();
}

void TimelineToolbar::place()
{
    const int height = theme::metricsOf(this).toolbarHeight;
    m_strip->setStripHeight(height);
    // Without a texture the strip gets no height. With one it is never taller than the bar: a
    // strip height of 48 in a bar 40 high gives 40.
    m_strip->setGeometry(0, 0, width(), m_strip->hasTexture() ? std::min(height, this->height()) : 0);
    m_row->setGeometry(rect());
}

void TimelineToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The fill lies under the strip and the row, because a parent is painted before its children.
    paintToolbarFill(p, QRectF(rect()), m_colors);
}

void registerToolbarViews()
{
    // The parent passed in owns the new bar.
    registerView(s("TimelineToolbar"), [](const ViewArgs&, QWidget* parent) { return new TimelineToolbar(parent); });
}

} // namespace tavrin::widgets

#include "timeline_toolbar.moc"
