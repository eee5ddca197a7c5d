#pragma once

// The one tool bar between the top pane and the workspace: a single group of
// tools picked from what has the focus or the selection, then the fixed tail
// (Today, the view switcher, Files, the knowledge graph, Search, Undo, Redo
// and the flex slot). It keeps no state: it rebuilds from its holders.

#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "state/workspace/shell_state.h"
#include "state/workspace/workspace_state.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/toolbar/toolbar_row.h"

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::widgets {

class ThemedEdgeStrip;

// ---- which group ----

enum class ToolGroup { none, canvasTools, typingTools, pageBlockTools, blockActions, pingActions, tileTools,
                       moodboardTools, timelineTools };

// What the group depends on, read from the holders.
struct ToolbarHolders {
    bool gameIsOnScreen = false;
    bool canvasController = false;
    bool canvasIsActiveSurface = false;
    bool descriptionController = false;
    bool pageBlockController = false;
    bool taskSelected = false;
    bool pingSelected = false;
    bool tileSelected = false;
    bool boardIsOnScreen = false;
};

struct GroupChoice {
    ToolGroup group = ToolGroup::timelineTools;
    // Compact groups show neither the navigation part of the tail nor the
    // flex slot.
    bool compact = false;

    bool operator==(const GroupChoice&) const = default;
};

// The first of the nine tests that holds.
GroupChoice chooseGroup(const ToolbarHolders& holders);

// ---- building a row ----

// What a group builder adds its controls through; watches made here
// rebuild the bar.
class ToolbarBuild {
public:
    ToolbarBuild(WidgetRef& ref, ToolbarRow& row, ToolbarLook look);

    template <typename P>
    typename P::Value watch(const P& provider)
    {
        return m_ref.watch(provider);
    }
    ProviderContainer& container() { return m_ref.container(); }
    const ToolbarLook& look() const { return m_look; }
    ToolbarRow& row() { return m_row; }

    void add(std::shared_ptr<const ToolbarControl> control);
    void icon(const QString& key, ToolIcon icon);
    void divider();
    void gap(int width);
    // The widget kept under the key from the last build, or a new one.
    template <typename W, typename Make>
    W* widget(const QString& key, Make make)
    {
        if (auto* kept = qobject_cast<W*>(m_row.keptWidget(key)))
            return kept;
        W* made = make();
        m_row.keepWidget(key, made);
        return made;
    }

    ToolbarControls take() { return std::move(m_controls); }

private:
    WidgetRef& m_ref;
    ToolbarRow& m_row;
    ToolbarLook m_look;
    ToolbarControls m_controls;
    int m_auto = 0;
};

using ToolGroupBuilder = std::function<void(ToolbarBuild& build)>;
// Replaces the builder of a group (null removes it); the previous one. A
// group without one shows nothing; the timeline tools, the typing tools and
// the ping actions are built in.
ToolGroupBuilder setToolGroupBuilder(ToolGroup group, ToolGroupBuilder builder);

// The share popover of the flex slot, for one task (SharePopover unless
// replaced); without one the share entry is drawn disabled.
using SharePopoverMaker = std::function<QWidget*(const data::TaskBlock& task)>;
SharePopoverMaker setSharePopoverMaker(SharePopoverMaker maker);
// 56 px per entry: three, one more for a completed task, one more when the
// share host is available.
int sharePopoverHeight(models::BlockState state, bool hostAvailable);

// Where the view switcher's menu opens for the button at `anchor` in a
// window of `window`: the current view's row over the button, the menu's
// side as a popover's, kept 8 px inside the window.
QRect viewMenuRect(const QRect& anchor, const QSize& window, state::WorkspaceView current);

// ---- the bar ----

class TimelineToolbar : public ConsumerWidget {
    Q_OBJECT

public:
    explicit TimelineToolbar(QWidget* parent = nullptr);

    ToolbarRow* row() const { return m_row; }
    GroupChoice choice() const { return m_choice; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void buildTail(ToolbarBuild& build, const std::optional<data::TaskBlock>& soleTask);
    // The controls the product tour points at, by key.
    static QList<std::pair<QString, state::TourTarget>> tourTargets();

    ThemedEdgeStrip* m_strip;
    ToolbarRow* m_row;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    GroupChoice m_choice;
};

// Registers the view "TimelineToolbar" for the home screen.
void registerToolbarViews();

} // namespace tavrin::widgets
