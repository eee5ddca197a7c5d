#pragma once

// The app shell's own holders: what the upper pane shows, the switches it
// reads that belong to views not built yet, the inspector's text scale and
// page width, and the tour anchors. None of it is stored.

#include "platform/reactive/reactive.h"
#include "state/workspace/shell_flags.h"

#include <QHash>
#include <QRectF>
#include <QString>

#include <optional>

namespace tavrin::state {

// The settings panel is open (toggled by the top bar's settings button).
extern const StateProvider<bool> settingsOpenProvider;

// The mini games; a kind's name is its high-score key.
enum class GameKind { pop, dodge };
QString toName(GameKind value);
extern const StateProvider<std::optional<GameKind>> activeGameProvider;
extern const StateProvider<bool> gameHubOpenProvider;

// The running build is outdated by the remote configuration and must be
// updated before use; false until a configuration says otherwise.
extern const Provider<bool> updateRequiredProvider;

// What the upper pane shows, first match wins.
enum class ActiveSurface { settings, bottomInspector, game, canvas, inspector, multiSelect, board, hero };
QString toName(ActiveSurface value);

struct SurfaceInputs {
    bool settingsOpen = false;
    bool bottomInspector = false;
    bool gameHubOpen = false;
    bool canvasOpen = false;
    qsizetype selected = 0;
    bool moodboardOpen = false;
};
ActiveSurface activeSurfaceFor(const SurfaceInputs& in);

extern const Provider<ActiveSurface> activeSurfaceProvider;
extern const Provider<bool> boardIsOnScreenProvider;
extern const Provider<bool> gameIsOnScreenProvider;

// ---- the inspector's text scale and page width ----

extern const StateProvider<double> contentScaleProvider;
// A step along 0.8, 0.9, 1.0, 1.15, 1.3, 1.5 from the entry nearest to
// current (a tie: the earlier one), stopping at either end.
double stepContentScale(int step, double current);

enum class PageWidth { full, reading, phone }; // no limit, 768 px, 390 px
std::optional<int> pageWidthLimit(PageWidth width);
extern const StateProvider<PageWidth> pageWidthProvider;

// ---- the product tour's targets ----

enum class TourTarget { widgets, timeline, toolbar, createBlock, search, settings };
// "TourTarget.widgets" and so on.
QString toText(TourTarget value);
using TourAnchors = QHash<TourTarget, QRectF>;
extern const StateProvider<TourAnchors> tourAnchorsProvider;
// Whether a new measurement differs from the last one: a corner 0.5 px or
// more away, or a side 0.5 px or more longer or shorter.
bool anchorMoved(const std::optional<QRectF>& last, const QRectF& next);

} // namespace tavrin::state

namespace tavrin::state {

// True while the sign-in gate covers the app: the sign-in requirement reads
// `required`.
extern const Provider<bool> signInGateUpProvider;

} // namespace tavrin::state
