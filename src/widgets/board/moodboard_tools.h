#pragma once

// The tool bar's row while the moodboard is the active surface: the
// selection tool, one middle group picked from the board's selection (the
// creation tools, the tools for one card or string, or those for several
// cards), the zoom and fit tools and the layers tool. The row keeps no
// state: it is rebuilt from the board's view state, its cards and strings
// and the open task's row, and every action reads what it needs when it
// runs.

#include "data/tables.h"
#include "models/board/board_item.h"
#include "models/board/board_kinds.h"
#include "models/board/board_layout.h"
#include "state/workspace/moodboard_state.h"
#include "widgets/theme/themed_icon.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin::widgets {
class ToolbarBuild;
}

namespace tavrin::widgets::board {

// What the host gives a tool: its glyph, its tooltip (which also keys it),
// whether it is lit, and its action (none: drawn disabled).
struct BoardTool {
    IconGlyph icon;
    QString tooltip;
    bool active = false;
    std::function<void()> onTap;
};

// Rotation steps of 15 degrees.
inline constexpr double kBoardRotateStep = 0.2617993877991494;

// "Rotate right", or "Rotate right (N°)" with the angle in whole degrees.
QString rotateRightTooltip(double angle);
// "Shape: bezier — tap for straight", round bezier, straight, elbow.
QString shapeTooltip(models::BoardConnectionStyle style);
models::BoardConnectionStyle nextConnectionStyle(models::BoardConnectionStyle style);
// `Rename "label"`, or "Name this string" for a blank label.
QString nameTooltip(const QString& label);
// The card's corner inside the page, 24 units in from its edges (or at
// the page's left or top plus 24 when it does not fit).
models::CanvasPoint alignedToPage(const data::BoardItem& item, const models::Artboard& page);
// The layout with one more page, portrait and unnamed, below the others.
models::BoardLayout withNewPage(const models::BoardLayout& layout, const QString& id);
// The last page turned; the layout as it is without pages.
models::BoardLayout withLastPageTurned(const models::BoardLayout& layout);
models::BoardLayout withoutLastPage(const models::BoardLayout& layout);
// The board rect "Fit" fits, or none for an empty board.
std::optional<models::BoardRect> fitRect(const state::MoodboardState& view, const QList<data::BoardItem>& items);

// The row through the host's two builders.
class MoodboardTools {
public:
    using ToolBuilder = std::function<void(BoardTool tool)>;
    using DividerBuilder = std::function<void()>;

    // Dialogs open over the build's row, notices show under it and the
    // layers popover opens above its tool.
    MoodboardTools(ToolbarBuild& build, ToolBuilder tool, DividerBuilder divider);
    void build();

private:
    void creationTools();
    void selectionTools(const std::optional<data::BoardItem>& item, const std::optional<data::BoardConnection>& link);
    void multiSelectionTools(const QList<data::BoardItem>& items);
    void tool(IconGlyph icon, const QString& tooltip, std::function<void()> onTap, bool active = false);

    ToolbarBuild& m_build;
    ToolBuilder m_tool;
    DividerBuilder m_divider;
    state::MoodboardState m_view;
    QList<data::BoardItem> m_items;
    QList<data::BoardConnection> m_connections;
    std::optional<QString> m_openTask;
    QList<models::Artboard> m_pages;
};

// Builds the row into the tool bar (the toolbar's tool and divider).
void buildMoodboardTools(ToolbarBuild& build);
// Puts the row in the tool bar's moodboard group and the colour sheet
// behind the canvas tools' background.
void registerMoodboardTools();

} // namespace tavrin::widgets::board
