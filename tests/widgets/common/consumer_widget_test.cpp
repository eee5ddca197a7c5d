/*
 * Checks how widgets follow provider values through ConsumerWidget and WidgetRef. What a rebuild
 * watches leads to one later rebuild, what painting watches leads to a repaint alone, and a watch
 * that is dropped lets an auto-disposed provider go. The tests change a value through the notifier
 * in a scope's container, turn the event loop, and compare the counters kept by the widget. The
 * providers are shared by the tests, but their values live in the container of each test's own
 * scope. A scope has to be in place before a widget first watches something.
 */
#include "widgets/common/consumer_widget.h"

#include "platform/base/debug_log.h"
#include "platform/reactive/reactive.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

using namespace tavrin;

namespace {

// Starts at 0 unless a scope overrides it; set() lets the tests change the state from outside.
struct Count : Notifier<int> {
    int build(Ref&) override { return 0; }
    void set(int v) { setState(v); }
};

inline const NotifierProvider<Count> countProvider(QStringLiteral("count"));
inline const StateProvider<QString> colourProvider(QStringLiteral("red"), QStringLiteral("colour"));

// Never reset, so a test notes the value first and checks the difference.
int detailDisposals = 0;
// Kept alive only by its watchers: when the last one goes, the value is disposed of and the
// counter rises.
inline const auto detailProvider = Provider<QString>(
                                       [](Ref& ref) {
                                           ref.onDispose([] { ++detailDisposals; });
                                           return QStringLiteral("detail");
                                       },
                                       QStringLiteral("detail"))
                                       .autoDispose();

class CountView : public ConsumerWidget {
    Q_OBJECT

public:
    // Rebuilding here makes the first watch happen during construction, so the parent must already
    // lead to a scope. The call reaches CountView::rebuild(), and the counters below are
    // initialised before it runs.
    explicit CountView(QWidget* parent = nullptr) : ConsumerWidget(parent) { rebuildNow(); }

    int rebuilds = 0;
    int paints = 0;
    int shown = -1;
    QString painted;
    bool withDetail = true;

protected:
    // Each run settles anew what the widget depends on: with withDetail false the detail is not
    // watched again, and the earlier watch lapses.
    void rebuild() override
    {
        ++rebuilds;
        shown = watch(countProvider);
        if (withDetail)
            watch(detailProvider);
    }
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        // Watched during painting, so a new colour asks for another paint and leaves rebuilds as
        // it was.
        painted = watch(colourProvider);
        QPainter p(this);
        p.drawText(rect(), painted);
    }
};

// Goes round the event loop several times, since handling one round of events can post work for
// the next.
void turns(int n = 3)
{
    for (int i = 0; i < n; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(ConsumerWidget, RebuildsOnceForChangesInOneTurnAndFindsTheWindowsScope)
{
    QWidget window;
    // Must come before the view, whose constructor already looks for a scope and reads the 5 from
    // it.
    auto* scope = new ProviderScope({countProvider.overrideWithValue(5)}, &window);
    auto* view = new CountView(&window);
    EXPECT_EQ(&ProviderScope::of(view), scope);
    EXPECT_EQ(view->shown, 5);
    EXPECT_EQ(view->rebuilds, 1);

    auto& count = scope->container().read(countProvider.notifier());
    // Two changes in one turn give a single rebuild with the last value: rebuilds goes from 1 to 2
    // and shown from 5 to 7.
    count.set(6);
    count.set(7);
    EXPECT_EQ(view->rebuilds, 1); // not inside the change itself
    turns();
    EXPECT_EQ(view->rebuilds, 2);
    EXPECT_EQ(view->shown, 7);
}

TEST(ConsumerWidget, ValuesWatchedWhilePaintingRepaint)
{
    ProviderScope scope;
    QWidget window;
    // The scope is on the stack and declared before the window, so it outlives the window and the
    // view in it. It is a child only for the lookup and has to be detached at the end, or the
    // window would delete it.
    scope.setParent(&window);
    auto* view = new CountView(&window);
    window.resize(120, 40);
    view->resize(120, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->paints > 0; }));
    // Lets paints that are still pending run, so that the counts taken below have settled.
    turns();
    EXPECT_EQ(view->painted, "red");
    const int paintsBefore = view->paints;
    const int rebuildsBefore = view->rebuilds;

    scope.container().read(colourProvider.notifier()).set("blue");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->painted == "blue"; }));
    EXPECT_GT(view->paints, paintsBefore);
    EXPECT_EQ(view->rebuilds, rebuildsBefore); // a paint-time value does not rebuild
    scope.setParent(nullptr);
}

TEST(ConsumerWidget, DeletedWidgetsStopWatchingAndReleaseWhatTheyKeptAlive)
{
    QWidget window;
    auto* scope = new ProviderScope({}, &window);
    // QPointer turns null when the widget is deleted, which is checked further down.
    QPointer<CountView> view = new CountView(&window);
    const int disposalsBefore = detailDisposals;
    EXPECT_TRUE(scope->container().exists(detailProvider));

    // A rebuild that no longer watches the detail lets it go.
    view->withDetail = false;
    view->rebuildNow();
    turns();
    EXPECT_FALSE(scope->container().exists(detailProvider));
    EXPECT_EQ(detailDisposals, disposalsBefore + 1);

    view->withDetail = true;
    view->rebuildNow();
    const int rebuilds = view->rebuilds;
    // The view is watching the detail again at this point, so its deletion is the second release:
    // the counter ends at two above the start. The count set next must find no watcher.
    delete view.data();
    scope->container().read(countProvider.notifier()).set(9);
    turns();
    EXPECT_TRUE(view.isNull());
    EXPECT_FALSE(scope->container().exists(detailProvider));
    EXPECT_EQ(detailDisposals, disposalsBefore + 2);
    EXPECT_GT(rebuilds, 0);
}

TEST(ConsumerWidget, AnyWidgetCanOwnAWidgetRef)
{
    ProviderScope app;
    // Makes this scope the fallback for widgets that have none above them, such as the parentless
    // label.
    ProviderScope::setApp(&app);
    {
        QLabel label;
        // Declared after the label and so destroyed before it, which means the ref never outlives
        // its widget.
        WidgetRef ref(&label);
        int changes = 0;
        // Runs inside the change itself: changes is 1 straight after set(3), with no turn of the
        // event loop. Batching, as seen in CountView, is not part of a bare WidgetRef.
        ref.setOnChange([&](WidgetRef::Phase phase) {
            ++changes;
            EXPECT_EQ(phase, WidgetRef::Phase::Build);
            // The pass marks the watch below as part of a build and lasts until the end of the
            // callback.
            WidgetRef::Pass pass(ref, WidgetRef::Phase::Build);
            label.setText(QString::number(ref.watch(countProvider)));
        });
        label.setText(QString::number(ref.watch(countProvider)));
        QStringList heard;
        // listen() reports later changes and not the present value, so heard holds "green" without
        // "red" before it.
        ref.listen(colourProvider, [&](const QString& c) { heard << c; });

        EXPECT_EQ(&ref.container(), &app.container()); // no scope above: the app's
        app.container().read(countProvider.notifier()).set(3);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(label.text(), "3");
        app.container().read(colourProvider.notifier()).set("green");
        EXPECT_EQ(heard, (QStringList{"green"}));
    }
    // The ref and its subscriptions are gone with the label.
    app.container().read(countProvider.notifier()).set(4);
    // The pointer is cleared before the scope it names goes out of existence.
    ProviderScope::setApp(nullptr);
}

// Counts its builds; throws from one when told to.
struct Lazy : ConsumerWidget {
    Q_OBJECT

public:
    int rebuilds = 0;
    bool fail = false;
    void rebuild() override
    {
        ++rebuilds;
        // Watched before the throw, so the dependency is registered even in a run that fails.
        watch(countProvider);
        if (fail)
            throw BadState(QStringLiteral("no layout"));
    }
};

TEST(ConsumerWidget, BuildsItselfOnTheFirstTurnAndLogsAFailingRebuild)
{
    QStringList lines;
    // The sink writes to a local list by reference, so the previous one is put back before the
    // test ends.
    auto previous = setDebugSink([&](const QString& line) { lines << line; });
    ProviderScope scope;
    QWidget window;
    scope.setParent(&window);
    {
        // Unlike CountView this constructor does not rebuild, so the widget can be made without a
        // parent and get one afterwards. The first rebuild waits for the event loop, when the
        // scope can be found.
        auto* lazy = new Lazy;
        lazy->setParent(&window);
        EXPECT_EQ(lazy->rebuilds, 0);
        turns();
        EXPECT_EQ(lazy->rebuilds, 1);
        lazy->fail = true;
        scope.container().read(countProvider.notifier()).set(1);
        turns();
        // The failing rebuild is tried once and not repeated in the remaining turns, and its
        // exception ends as one line in the log.
        EXPECT_EQ(lazy->rebuilds, 2);
    }
    setDebugSink(previous);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("no layout"));
    scope.setParent(nullptr);
}

#include "consumer_widget_test.moc"
