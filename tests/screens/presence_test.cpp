/*
 * Checks the tray menu, start-up and icon file behind DesktopPresence, then the quick-capture gate
 * and first-frame steps of AppRoot. The tray tests share the one DesktopPresence instance, while
 * each AppRoot test builds a root over its own ProviderScope with overridden providers. Callbacks,
 * the debug sink and the sheet opener outlive a test body and capture its locals by reference, so
 * each test that sets one clears or restores it at its end.
 */
#include "platform/base/debug_log.h"
#include "platform/desktop/global_hotkey.h"
#include "platform/desktop/tray_icon_file.h"
#include "platform/reactive/provider_scope.h"
#include "screens/app_root.h"
#include "screens/desktop_presence.h"
#include "state/online/app_config.h"
#include "state/settings/app_stats_provider.h"
#include "state/workspace/shell_state.h"
#include "support/wait.h"
#include "widgets/common/sheets.h"

#include <QAction>
#include <QFile>
#include <QImageReader>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::screens {
namespace {

// Decodes as UTF-8 because some expected strings hold characters outside ASCII, such as the dash
// in the tray messages.
QString q(const char* s) { return QString::fromUtf8(s); }

TEST(DesktopPresenceTray, TheMenuOffersCaptureOpenAndQuit)
{
    QMenu* menu = DesktopPresence::instance().menu();
    QStringList texts, ids;
    for (QAction* action : menu->actions()) {
        texts.append(action->text());
        ids.append(action->objectName());
    }
    // The separator is an action too, with empty text, so it takes index 1 and pushes Open and
    // Quit to 2 and 3.
    EXPECT_EQ(texts, (QStringList{q("Add a task  (Ctrl+Alt+N)"), QString(), q("Open Tavrin"), q("Quit")}));
    EXPECT_EQ(ids.value(0), q("capture"));
    EXPECT_EQ(ids.value(2), q("show"));
    EXPECT_EQ(ids.value(3), q("quit"));
    EXPECT_TRUE(menu->actions().value(1)->isSeparator());
    EXPECT_FALSE(menu->actions().value(1)->isEnabled());
}

TEST(DesktopPresenceTray, WithoutATrayOrX11BothLinesPrintAndTheMenuStillCaptures)
{
    QStringList lines;
    // setDebugSink hands back the sink it replaces; keep it, since the lambda refers to the local
    // list and must be swapped out at the end.
    auto previous = setDebugSink([&](const QString& line) { lines.append(line); });
    DesktopPresence& presence = DesktopPresence::instance();
    int captures = 0;
    presence.setQuickCaptureCallback([&] { ++captures; });
    test::await(presence.start());
    test::await(presence.start()); // once only
    // Two lines after two starts: one for the tray and one for the hotkey, with nothing added by
    // the second call.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(q("Tavrin: tray unavailable — "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(q("Tavrin: global hotkey unavailable — "))) << lines[1].toStdString();
    presence.menu()->actions().value(0)->trigger();
    EXPECT_TRUE(test::waitUntil([&] { return captures == 1; }));
    // No action in the menu carries this id; the call just has to return.
    presence.onTrayMenuItemClick(q("other"));
    test::await(presence.dispose());
    EXPECT_FALSE(presence.started());
    presence.setQuickCaptureCallback({});
    setDebugSink(std::move(previous));
}

TEST(DesktopPresenceTray, TheIconFileIsWrittenOnceAndThenUsedAsItIs)
{
    QTemporaryDir dir;
    int drawn = 0;
    auto draw = [&] {
        ++drawn;
        return DesktopPresence::drawTrayIcon();
    };
    // The temporary directory has no "cache" folder yet, so this call has to create the folder as
    // well as the file.
    const QString path = desktop::trayIconPath(draw, dir.filePath(q("cache")));
    EXPECT_TRUE(path.endsWith(q("/tavrin_pro_tray.ico")));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("ico"));
    EXPECT_EQ(reader.read().size(), QSize(32, 32));
    // Nothing else is left beside it.
    EXPECT_EQ(QDir(dir.filePath(q("cache"))).entryList(QDir::Files), QStringList{q("tavrin_pro_tray.ico")});
    // Replaces the icon with bytes that are no image. The second call must return the same path
    // without drawing or rewriting, so the count stays at 1 and the four bytes survive.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("mine");
    file.close();
    EXPECT_EQ(desktop::trayIconPath(draw, dir.filePath(q("cache"))), path);
    EXPECT_EQ(drawn, 1);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("mine"));
}

TEST(AppRootQuickCapture, OpensUnlessAnUpdateIsRequired)
{
    int opened = 0;
    widgets::setSheetOpener(widgets::Sheet::quickCapture, [&](QWidget*) { ++opened; });
    // The remote configuration as the test sets it.
    static const StateProvider<state::AppConfig> config(state::AppConfig{}, QStringLiteral("testConfig"));
    // The override watches the test's own provider, so setting that provider later changes the
    // configuration the living root sees.
    auto* scope = new ProviderScope({state::appStatsProvider.overrideWithValue(std::optional(data::AppStat{})),
                                     state::appConfigProvider.overrideWith([](Ref& ref) { return ref.watch(config); })});
    AppRoot root(scope, AppRoot::Options{false, false});
    root.openQuickCapture();
    EXPECT_EQ(opened, 1);
    // Same root, new configuration: the second openQuickCapture must leave the count at 1.
    scope->container().read(config.notifier()).set(state::AppConfig{std::nullopt, 16, false});
    root.openQuickCapture();
    EXPECT_EQ(opened, 1);
    widgets::setSheetOpener(widgets::Sheet::quickCapture, nullptr);
}

TEST(AppRootFirstFrame, StepsRunInOrderAfterTheFirstPaint)
{
    auto* scope = new ProviderScope({state::appStatsProvider.overrideWithValue(std::optional(data::AppStat{}))});
    AppRoot root(scope, AppRoot::Options{false, false});
    QStringList ran;
    root.addFirstFrameStep(q("one"), [&] { ran.append(q("one")); });
    // A step that throws must not stop the ones after it: "three" is still expected, and
    // firstFrameDone still turns true.
    root.addFirstFrameStep(q("two"), [&] {
        ran.append(q("two"));
        throw BadState(q("no"));
    });
    root.addFirstFrameStep(q("three"), [&] { ran.append(q("three")); });
    // Nothing has been painted before show(), so the queued steps are still waiting.
    EXPECT_FALSE(root.firstFrameDone());
    root.resize(1000, 700);
    root.show();
    ASSERT_TRUE(test::waitUntil([&] { return root.firstFrameDone(); }));
    EXPECT_EQ(ran, (QStringList{q("one"), q("two"), q("three")}));
    // Once the first frame is done a step runs inside addFirstFrameStep itself; no events are
    // processed before the next check.
    root.addFirstFrameStep(q("late"), [&] { ran.append(q("late")); });
    EXPECT_EQ(ran.last(), q("late"));
}

} // namespace
} // namespace tavrin::screens
