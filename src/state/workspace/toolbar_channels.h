#pragma once

// The channels between the editors and the tool bar: the editor with the
// user's attention publishes a channel object into its holder, the tool bar
// draws its tools from it and calls its callbacks. An editor withdraws only a
// channel that is still its own, so a channel another editor published
// meanwhile survives. Also two per-run records: the locked task the user
// unlocked and the sealed tasks opened with their code, and the writing
// field that last had the caret.

#include "models/board/canvas_content.h"
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/text/link_graph.h"
#include "platform/reactive/reactive.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin {
class ProviderScope;
}

namespace tavrin::state {

// Who published a channel: compared by identity. An editor makes one when
// it is created and keeps it for its life.
using ChannelOwner = std::shared_ptr<const int>;
ChannelOwner makeChannelOwner();

struct DescriptionFormatController {
    // The editor the callbacks are bound to.
    ChannelOwner owner;
    std::function<void(const QString& marker)> wrapSelection;
    std::function<void(int level)> setLineSize;                // absent: not offered
    std::function<void(const QString& prefix)> toggleLinePrefix; // absent: not offered
};

struct CanvasToolbarController {
    ChannelOwner owner;
    models::CanvasTool tool = models::CanvasTool::pen;
    bool selecting = false;
    bool erasing = false;
    double strokeWidth = 0;
    quint32 color = 0;
    QList<quint32> palette;
    std::optional<quint32> background;
    bool filled = false;
    bool samplingColor = false;
    bool ruledPaper = false;
    int artboardCount = 0;
    bool hasStrokes = false;
    bool hasContent = false;
    bool idle = false;
    std::function<void()> onWake;
    std::function<void(models::CanvasTool)> onTool;
    std::function<void()> onToggleSelecting;
    std::function<void()> onToggleEraser;
    std::function<void(double)> onStrokeWidth;
    std::function<void(quint32)> onColor;
    std::function<void(std::optional<quint32>)> onBackground; // none: no background
    std::function<void()> onToggleFilled;
    std::function<void()> onToggleSampleColor;
    std::function<void()> onAddText;
    std::function<void()> onAddImages;
    std::function<void()> onAddVideo;
    std::function<void()> onAddAudio;
    std::function<void()> onTogglePaper;
    std::function<void()> onAddArtboard;
    std::function<void()> onRotateLastArtboard;
    std::function<void()> onRemoveLastArtboard;
    std::function<void()> onUndoStroke;
    std::function<void()> onClearAll;
    std::function<void()> onDone;
};

struct PageBlockToolbarController {
    ChannelOwner owner;
    models::PageBlockKind kind{};
    bool canMoveUp = false;
    bool canMoveDown = false;
    bool hidden = false;
    std::function<void()> onMoveUp;
    std::function<void()> onMoveDown;
    std::function<void()> onToggleHidden;
    std::function<void()> onDelete;
    std::function<void()> onDuplicate;
    std::function<void()> onDeselect;
    // Present only for the block kinds they belong to.
    std::optional<models::PageFrame> frame;
    std::function<void(const models::PageFrame&)> onFrame;
    std::optional<bool> grow;
    std::function<void()> onToggleGrow;
    std::optional<models::PageImage> image;
    std::function<void(const models::PageImage&)> onImage;
    std::optional<bool> totals;
    std::function<void()> onToggleTotals;
    // A blank header reads "Column " and its number from 1.
    std::optional<QStringList> columns;
    std::function<void(int column, bool ascending)> onSortByColumn;
    std::optional<models::QuestionType> questionType;
    std::function<void(models::QuestionType)> onQuestionType;
    // (id, trimmed title or "Untitled table")
    std::optional<QList<std::pair<QString, QString>>> tables;
    std::optional<QString> chartSourceId;
    std::function<void(const QString&)> onChartSource;
    std::optional<double> spacerHeight;
    std::function<void(double)> onSpacerHeight;
    std::function<void()> onWrapInGroup;
    std::function<void()> onMoveIntoGroupAbove; // absent when no group above takes it
};

struct PageLayoutController {
    ChannelOwner owner;
    models::PageLayout layout;
    std::function<void(const models::PageLayout&)> onChanged;
    bool isFirstPage = true;
};

// The writing field that last had the caret, for the writing tools that act
// where the user last wrote. It stays after the field loses the caret; the
// field clears it when it goes.
struct WritingFocus {
    models::WritingTarget target;

    bool operator==(const WritingFocus&) const = default;
};

template <typename C>
using ChannelProvider = StateProvider<std::optional<C>>;

extern const ChannelProvider<DescriptionFormatController> descriptionFormatControllerProvider;
extern const ChannelProvider<CanvasToolbarController> canvasToolbarProvider;
extern const ChannelProvider<PageBlockToolbarController> pageBlockToolbarProvider;
extern const ChannelProvider<PageLayoutController> pageLayoutToolbarProvider;
extern const StateProvider<std::optional<QString>> unlockedActiveTaskIdProvider;
extern const StateProvider<QSet<QString>> unsealedForSessionProvider;
extern const StateProvider<std::optional<WritingFocus>> lastWritingFocusProvider;

// The page layout button's tooltip for that many hidden sections.
QString pageLayoutTooltip(int hiddenSections);

// Sets the holder to the channel now (text fields on focus).
template <typename C>
void publishChannel(ProviderContainer& container, const ChannelProvider<C>& holder, C channel)
{
    container.read(holder.notifier()).set(std::optional<C>(std::move(channel)));
}

// Clears the holder now when it still holds this owner's channel (a text
// field losing the focus). Nothing once the container is gone.
template <typename C>
void withdrawChannel(ProviderContainer& container, const ChannelProvider<C>& holder, const ChannelOwner& owner)
{
    if (container.isDisposed())
        return;
    const std::optional<C> current = container.read(holder);
    if (current && current->owner == owner)
        container.read(holder.notifier()).set(std::nullopt);
}

// Publishing and withdrawing on the next turn of the event loop, so that
// neither happens while a view builds; skipped when the scope is gone by
// then. A later publish by another editor is never undone.
void onNextTurn(ProviderScope& scope, std::function<void(ProviderContainer&)> step);

template <typename C>
void publishChannelLater(ProviderScope& scope, const ChannelProvider<C>& holder, C channel)
{
    onNextTurn(scope, [holder, channel = std::move(channel)](ProviderContainer& c) { publishChannel(c, holder, channel); });
}

template <typename C>
void withdrawChannelLater(ProviderScope& scope, const ChannelProvider<C>& holder, ChannelOwner owner)
{
    onNextTurn(scope, [holder, owner = std::move(owner)](ProviderContainer& c) { withdrawChannel(c, holder, owner); });
}

} // namespace tavrin::state
