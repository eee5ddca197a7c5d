/*
 * Defines the holders for the editors' channels and the per-run records, each starting empty, and
 * the helper that defers work on them. The publishChannelLater and withdrawChannelLater templates
 * both go through onNextTurn, and withdrawing compares the owner only when the step runs, so it
 * sees whatever was published in between.
 */
#include "state/workspace/toolbar_channels.h"

#include "platform/base/debug_log.h"
#include "platform/reactive/provider_scope.h"

#include <QPointer>
#include <QTimer>

namespace tavrin::state {

// Each call allocates its own int, so owners alive together differ by address; the value is not
// used.
ChannelOwner makeChannelOwner()
{
    return std::make_shared<const int>(0);
}

const ChannelProvider<DescriptionFormatController> descriptionFormatControllerProvider(
    std::optional<DescriptionFormatController>(), QStringLiteral("descriptionFormatController"));
const ChannelProvider<CanvasToolbarController> canvasToolbarProvider(std::optional<CanvasToolbarController>(),
                                                                     QStringLiteral("canvasToolbar"));
const ChannelProvider<PageBlockToolbarController> pageBlockToolbarProvider(
    std::optional<PageBlockToolbarController>(), QStringLiteral("pageBlockToolbar"));
const ChannelProvider<PageLayoutController> pageLayoutToolbarProvider(std::optional<PageLayoutController>(),
                                                                      QStringLiteral("pageLayoutToolbar"));
const StateProvider<std::optional<QString>> unlockedActiveTaskIdProvider(std::optional<QString>(),
                                                                         QStringLiteral("unlockedActiveTaskId"));
const StateProvider<QSet<QString>> unsealedForSessionProvider(QSet<QString>(), QStringLiteral("unsealedForSession"));
const StateProvider<std::optional<WritingFocus>> lastWritingFocusProvider(std::optional<WritingFocus>(),
                                                                          QStringLiteral("lastWritingFocus"));

// One hidden section reads "1 section left out of this page", three read "3 sections left out of
// this page".
QString pageLayoutTooltip(int hiddenSections)
{
    if (hiddenSections <= 0)
        return QStringLiteral("Page layout — leave sections out");
    return QString::number(hiddenSections) + QStringLiteral(" section") +
           (hiddenSections > 1 ? QStringLiteral("s") : QString()) + QStringLiteral(" left out of this page");
}

void onNextTurn(ProviderScope& scope, std::function<void(ProviderContainer&)> step)
{
    QPointer<ProviderScope> guard(&scope);
    // With the scope as context, Qt drops the call if the scope is destroyed first.
    QTimer::singleShot(0, &scope, [guard, step = std::move(step)] {
        if (!guard || guard->container().isDisposed())
            return;
        // An exception must not escape into Qt's event loop, so it is logged and goes no further.
        try {
            step(guard->container());
        } catch (...) {
            debugLine(QStringLiteral("A toolbar channel step failed"), std::current_exception());
        }
    });
}

} // namespace tavrin::state
