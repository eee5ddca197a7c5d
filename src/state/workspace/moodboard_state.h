#pragma once

// Which board is open in the top pane and the view state of that board: pan
// and zoom, the selected cards or connection, the card being edited, the
// connect mode and the view's size. None of it is stored.

#include "data/tables.h"
#include "models/board/board_viewport.h"
#include "platform/reactive/reactive.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::state {

struct MoodboardState {
    models::BoardViewport viewport;
    QStringList selectedItemIds; // in selection order
    std::optional<QString> selectedConnectionId;
    std::optional<QString> editingId;
    bool connecting = false;
    std::optional<QString> connectFrom;
    std::optional<models::CanvasPoint> cursor; // screen point while a connection is drawn
    models::BoardSize viewSize;

    bool operator==(const MoodboardState&) const = default;

    bool hasSelection() const { return !selectedItemIds.isEmpty() || selectedConnectionId.has_value(); }
    bool isMultiSelect() const { return selectedItemIds.size() > 1; }
    std::optional<QString> selectedItemId() const
    {
        return selectedItemIds.size() == 1 ? std::optional<QString>(selectedItemIds.first()) : std::nullopt;
    }
};

class MoodboardController : public Notifier<MoodboardState> {
public:
    MoodboardState build(Ref& ref) override;

    MoodboardState selectItem(const QString& id);
    MoodboardState selectItems(const QStringList& ids);
    void toggleItemSelection(const QString& id);
    MoodboardState selectConnection(const std::optional<QString>& id);
    MoodboardState clearSelection();
    MoodboardState beginEditing(const QString& id);
    MoodboardState endEditing();
    MoodboardState toggleConnecting();
    MoodboardState setConnectFrom(const std::optional<QString>& id);
    MoodboardState setCursor(const std::optional<models::CanvasPoint>& point);
    // Nothing is published for the size already recorded.
    void setViewSize(models::BoardSize size);
    // The default viewport for no rectangle.
    void fitTo(const std::optional<models::BoardRect>& rect, double maxScale = models::BoardViewport::kMaxScale);
    MoodboardState zoomAt(models::CanvasPoint screen, double factor);
    void zoomFromCentre(double factor);
    MoodboardState panBy(models::CanvasPoint delta);
    // Keeps only the viewport.
    MoodboardState reset();
    // The board point at the centre of the view, where new cards land.
    models::CanvasPoint dropPoint() const;

private:
    MoodboardState publish(MoodboardState next);
};

extern const StateProvider<bool> moodboardOpenProvider;
// The task whose board is open; none for the free moodboard.
extern const StateProvider<std::optional<QString>> openBoardBlockProvider;
extern const NotifierProvider<MoodboardController> moodboardControllerProvider;
// The cards of the open board by stacking order; kept.
extern const StreamProvider<QList<data::BoardItem>> boardItemsProvider;
// Every connection of every board; kept.
extern const StreamProvider<QList<data::BoardConnection>> boardConnectionsProvider;

// The view state is kept as the last board left it.
void openBoard(ProviderContainer& container, const std::optional<QString>& blockId = std::nullopt);
void closeBoard(ProviderContainer& container);

} // namespace tavrin::state
