#pragma once

// The groups of the tool bar built here: the timeline tools with the create
// button, the typing tools of a focused markup field and the ping actions;
// and the Hookwork button other groups reuse.

#include "platform/base/async.h"
#include "state/workspace/toolbar_channels.h"
#include "widgets/toolbar/timeline_toolbar.h"

#include <QLineEdit>
#include <QPointer>

#include <optional>

namespace tavrin::widgets {

inline const QString kCreateButtonKey = QStringLiteral("createBlock");

void buildTimelineTools(ToolbarBuild& build);
void buildTypingTools(ToolbarBuild& build, const state::DescriptionFormatController& controller);
void buildPingActions(ToolbarBuild& build);
// The selection's row (the sole task's actions, locked, tray or closed
// row, or the multi-selection's), then the recipes button.
void buildBlockActions(ToolbarBuild& build);
// The row for several selected tasks, in selection order.
void buildMultiBlockActions(ToolbarBuild& build, const QStringList& ids);

inline const QString kRecipesButtonKey = QStringLiteral("recipes");
void addRecipesButton(ToolbarBuild& build);
// The recipes button's flow: the list, then a run on the ids selected at
// the tap with its notice, or the builder.
Task<void> openRecipes(QPointer<ToolbarRow> row, QPointer<ProviderScope> scope);
// "Applied "<name>" to N tasks", or "Nothing to change".
QString recipeAppliedNotice(const QString& name, int changed);

// A book: with a task it docks that task's inspector in the lower pane;
// without one it is disabled and says a task must be selected first.
ToolIcon homeworkToolButton(ProviderContainer& container, const std::optional<QString>& taskId);

// A 30-minute block from now on the lane "default", then selected alone.
Task<void> quickCreate(QPointer<ProviderScope> scope);

// The create button: "Block" on the left half, the focus session on the
// right, over the pack's button fill.
class CreateAndFocusButton final : public ToolbarControl {
public:
    CreateAndFocusButton(std::function<void()> onCreate, std::function<void()> onFocus);

    QSize size(const ToolbarLook& look) const override;
    int zoneAt(QPointF local, const ToolbarLook& look) const override;
    QString tooltip(int zone) const override;
    std::function<void()> tap(int zone) const override;
    void paint(QPainter& painter, const QRectF& rect, const ToolbarLook& look, int pressedZone) const override;
    // The left half's width.
    int createWidth(const ToolbarLook& look) const;

private:
    std::function<void()> m_onCreate;
    std::function<void()> m_onFocus;
    QFont m_font;
    int m_createWidth;
};

// The ping's name field: filled from the stored label only when another
// ping gets selected, so its own writes never overwrite what is typed.
class PingNameField : public QLineEdit {
    Q_OBJECT
public:
    explicit PingNameField(QWidget* parent = nullptr);

    // Loads the label when the ping differs from the one last loaded.
    void load(const QString& pingId, const QString& label);
    const std::optional<QString>& loadedId() const { return m_loadedId; }
    void setColors(const theme::TavrixColors& colors);

private:
    std::optional<QString> m_loadedId;
};

} // namespace tavrin::widgets
