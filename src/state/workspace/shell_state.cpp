/*
 * Holds the shell's switches and derives from them which single surface the upper pane shows. The
 * switches are independent and several may be on at once; activeSurfaceFor() settles that by a
 * fixed precedence, and the on-screen flags read its answer instead of the raw switches. The rest
 * are small pure helpers for text scale, page width and tour anchors, next to the holders of those
 * values.
 */
#include "state/workspace/shell_state.h"

#include "state/online/account_providers.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/workspace_state.h"

#include <QLineF>

#include <array>
#include <cmath>

namespace tavrin::state {

const StateProvider<bool> settingsOpenProvider(false, QStringLiteral("settingsOpen"));
const StateProvider<std::optional<GameKind>> activeGameProvider(std::nullopt, QStringLiteral("activeGame"));
const StateProvider<bool> gameHubOpenProvider(false, QStringLiteral("gameHubOpen"));

QString toName(GameKind value)
{
    switch (value) {
    case GameKind::pop: return QStringLiteral("pop");
    case GameKind::dodge: return QStringLiteral("dodge");
    }
    // Reached only by a value outside the enum, which counts as pop; the overload for surfaces
    // returns an empty string there.
    return QStringLiteral("pop");
}

QString toName(ActiveSurface value)
{
    switch (value) {
    case ActiveSurface::settings: return QStringLiteral("settings");
    case ActiveSurface::bottomInspector: return QStringLiteral("bottomInspector");
    case ActiveSurface::game: return QStringLiteral("game");
    case ActiveSurface::canvas: return QStringLiteral("canvas");
    case ActiveSurface::inspector: return QStringLiteral("inspector");
    case ActiveSurface::multiSelect: return QStringLiteral("multiSelect");
    case ActiveSurface::board: return QStringLiteral("board");
    case ActiveSurface::hero: return QStringLiteral("hero");
    }
    return {};
}

// The order of the tests is the precedence. With the game hub open and one task selected the
// result is game; closing the hub brings up the inspector, as the selection was never touched.
ActiveSurface activeSurfaceFor(const SurfaceInputs& in)
{
    if (in.settingsOpen)
        return ActiveSurface::settings;
    if (in.bottomInspector)
        return ActiveSurface::bottomInspector;
    if (in.gameHubOpen)
        return ActiveSurface::game;
    if (in.canvasOpen)
        return ActiveSurface::canvas;
    if (in.selected == 1)
        return ActiveSurface::inspector;
    if (in.selected > 1)
        return ActiveSurface::multiSelect;
    if (in.moodboardOpen)
        return ActiveSurface::board;
    return ActiveSurface::hero;
}

const Provider<ActiveSurface> activeSurfaceProvider(
    [](Ref& ref) {
        // The values fill SurfaceInputs by position, so they must keep the order of its fields:
        // swapping two of the bools would still compile.
        return activeSurfaceFor({ref.watch(settingsOpenProvider), ref.watch(bottomInspectorProvider).has_value(),
                                 ref.watch(gameHubOpenProvider), ref.watch(openCanvasProvider).has_value(),
                                 ref.watch(selectionProvider).ids.size(), ref.watch(moodboardOpenProvider)});
    },
    QStringLiteral("activeSurface"));

// False for a moodboard that is open but covered, for example by a selected task.
const Provider<bool> boardIsOnScreenProvider(
    [](Ref& ref) { return ref.watch(activeSurfaceProvider) == ActiveSurface::board; },
    QStringLiteral("boardIsOnScreen"));

// Depends on the hub's switch, not on activeGameProvider, so it is also true while no game is
// chosen.
const Provider<bool> gameIsOnScreenProvider(
    [](Ref& ref) { return ref.watch(activeSurfaceProvider) == ActiveSurface::game; },
    QStringLiteral("gameIsOnScreen"));

// ---- the inspector's text scale and page width ----

const StateProvider<double> contentScaleProvider(1.0, QStringLiteral("contentScale"));

double stepContentScale(int step, double current)
{
    static constexpr std::array<double, 6> ladder{0.8, 0.9, 1.0, 1.15, 1.3, 1.5};
    int nearest = 0;
    for (int i = 1; i < int(ladder.size()); ++i)
        if (std::abs(ladder[i] - current) < std::abs(ladder[nearest] - current))
            nearest = i;
    // From 1.2 a step of 1 starts at 1.15, the nearest entry, and gives 1.3; from 1.5 it stays at
    // 1.5.
    return ladder[std::clamp(nearest + step, 0, int(ladder.size()) - 1)];
}

std::optional<int> pageWidthLimit(PageWidth width)
{
    switch (width) {
    case PageWidth::full: return std::nullopt;
    case PageWidth::reading: return 768;
    case PageWidth::phone: return 390;
    }
    return std::nullopt;
}

const StateProvider<PageWidth> pageWidthProvider(PageWidth::full, QStringLiteral("pageWidth"));

// ---- the product tour's targets ----

QString toText(TourTarget value)
{
    // Indexed by the enum's value, so the names must keep the order and number of the enumerators:
    // search has value 4 and takes the fifth name.
    static const std::array<const char*, 6> names{"widgets", "timeline", "toolbar", "createBlock", "search", "settings"};
    return QStringLiteral("TourTarget.") + QString::fromLatin1(names[std::size_t(value)]);
}

const StateProvider<TourAnchors> tourAnchorsProvider(TourAnchors{}, QStringLiteral("tourAnchors"));

bool anchorMoved(const std::optional<QRectF>& last, const QRectF& next)
{
    if (!last)
        return true;
    // The corner is judged by straight distance: 0.4 px across and 0.4 px down is about 0.57 px
    // and counts as moved, though neither alone would.
    return QLineF(last->topLeft(), next.topLeft()).length() >= 0.5 ||
           std::abs(last->width() - next.width()) >= 0.5 || std::abs(last->height() - next.height()) >= 0.5;
}

} // namespace tavrin::state

namespace tavrin::state {

const Provider<bool> signInGateUpProvider(
    [](Ref& ref) { return ref.watch(loginRequirementProvider) == LoginRequirement::required; },
    QStringLiteral("signInGateUp"));

} // namespace tavrin::state
