/*
 * Exercises the reactive providers from outside. A provider is a constant description; the
 * ProviderContainer holds the built values, subscriptions and overrides, so tests can share
 * counterProvider and still start from 0 in a new container. A state change marks the dependents:
 * those with a listener rebuild at once, the others on their next read. Auto-dispose waits for a
 * turn of the event loop, so tests call nextTurn before they look for its effect, and results of
 * futures are awaited with pumpUntil. Many tests count builds or log disposals, because a needless
 * rebuild would not show in the value.
 */
#include "platform/reactive/reactive.h"

#include "platform/base/debug_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QStringList>

#include <stdexcept>

using namespace tavrin;

namespace {

// One turn of the event loop: auto-dispose passes run here.
void nextTurn()
{
    QCoreApplication::processEvents();
}

// Runs the event loop until the condition holds, for at most five seconds. The condition is asked
// once more at the end, so one that came true in the last pass still counts.
bool pumpUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Returns the text of the exception that f throws. The fixed text for a normal return makes a
// comparison with an expected message fail readably when nothing was thrown.
std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

struct Counter : Notifier<int> {
    int build(Ref&) override { return 0; }
    void increment() { setState(state() + 1); }
    void set(int v) { setState(v); }
};

// The defaulted comparison covers both the ids and the anchor. It decides whether a new state
// counts as a change, so a field left out of it could change without waking a listener.
struct Selection {
    QSet<QString> ids;
    QString anchor;
    bool operator==(const Selection&) const = default;
};

struct SelectionNotifier : Notifier<Selection> {
    Selection build(Ref&) override { return {}; }
    void toggle(const QString& id)
    {
        Selection next = state();
        // remove() returns false when the id was not in the set, and that is the case for adding
        // it. The anchor moves to the id either way, even when it was just deselected.
        if (!next.ids.remove(id))
            next.ids.insert(id);
        next.anchor = id;
        setState(next);
    }
    void setAnchor(const QString& id)
    {
        Selection next = state();
        next.anchor = id;
        setState(next);
    }
};

inline const NotifierProvider<Counter> counterProvider(QStringLiteral("counter"));
inline const NotifierProvider<SelectionNotifier> selectionProvider(QStringLiteral("selection"));

} // namespace

// ---- watch, read, listen ----

TEST(Reactive, WatchRecomputesOnChangeAndReadDoesNotSubscribe)
{
    int doubledBuilds = 0, peekBuilds = 0;
    const Provider<int> doubled(
        [&](Ref& ref) {
            ++doubledBuilds;
            return ref.watch(counterProvider) * 2;
        },
        QStringLiteral("doubled"));
    const Provider<int> peek(
        [&](Ref& ref) {
            ++peekBuilds;
            // Reads without subscribing, so the value is as old as its build: 0 + 100 stays 100
            // while the counter goes on to 2.
            return ref.read(counterProvider) + 100;
        },
        QStringLiteral("peek"));

    ProviderContainer c;
    EXPECT_EQ(c.read(doubled), 0);
    EXPECT_EQ(c.read(peek), 100);
    c.read(counterProvider.notifier()).increment();
    c.read(counterProvider.notifier()).increment();
    // Nothing listens: the dependent is only marked and builds once, on read.
    EXPECT_EQ(doubledBuilds, 1);
    EXPECT_EQ(c.read(doubled), 4);
    EXPECT_EQ(c.read(doubled), 4);
    EXPECT_EQ(doubledBuilds, 2);
    // read made no dependency.
    EXPECT_EQ(c.read(peek), 100);
    EXPECT_EQ(peekBuilds, 1);
}

TEST(Reactive, ListenersGetPreviousAndNextAndListenedDependentsRebuildAtOnce)
{
    const Provider<QString> label([](Ref& ref) { return QStringLiteral("n=%1").arg(ref.watch(counterProvider)); });
    ProviderContainer c;
    std::vector<std::pair<int, int>> counts;
    QStringList labels;
    QStringList firstCalls;
    auto a = c.listen(counterProvider, [&](const int& prev, const int& next) { counts.emplace_back(prev, next); });
    auto b = c.listen(label, [&](const QString& next) { labels << next; });
    // This callback takes the previous value as an optional because fireImmediately calls it once
    // at subscription, when there is none yet. That first call gives "none/n=0", and later calls
    // carry the old label.
    auto d = c.listen(
        label, [&](const std::optional<QString>& prev, const QString& next) { firstCalls << (prev ? *prev : "none") + "/" + next; },
        {.fireImmediately = true});

    c.read(counterProvider.notifier()).increment();
    c.read(counterProvider.notifier()).set(5);
    EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{0, 1}, {1, 5}}));
    EXPECT_EQ(labels, (QStringList{"n=1", "n=5"}));
    EXPECT_EQ(firstCalls, (QStringList{"none/n=0", "n=0/n=1", "n=1/n=5"}));

    b.cancel();
    // The label becomes "n=6", but the cancelled listener must not add a third entry.
    c.read(counterProvider.notifier()).set(6);
    EXPECT_EQ(labels.size(), 2);
}

TEST(Reactive, NotifierPublishesOnlyStatesThatDiffer)
{
    ProviderContainer c;
    int calls = 0;
    auto sub = c.listen(selectionProvider, [&](const Selection&) { ++calls; });
    auto& n = c.read(selectionProvider.notifier());
    n.toggle("a");
    EXPECT_EQ(calls, 1);
    n.setAnchor("a"); // same state again
    EXPECT_EQ(calls, 1);
    n.toggle("b");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(c.read(selectionProvider).ids, (QSet<QString>{"a", "b"}));
    // Compares addresses, not values: state() returns a reference to the stored object, and two
    // calls without a change in between give the same one.
    EXPECT_EQ(&n.state(), &n.state());
    EXPECT_EQ(n.state().anchor, "b");
}

TEST(Reactive, ARebuildEqualToTheOldValueWakesNobody)
{
    int parityBuilds = 0, textBuilds = 0, notified = 0;
    const Provider<bool> even([&](Ref& ref) {
        ++parityBuilds;
        return ref.watch(counterProvider) % 2 == 0;
    });
    const Provider<QString> text([&](Ref& ref) {
        ++textBuilds;
        return ref.watch(even) ? QStringLiteral("even") : QStringLiteral("odd");
    });
    ProviderContainer c;
    auto sub = c.listen(text, [&](const QString&) { ++notified; });
    auto& counter = c.read(counterProvider.notifier());
    // From 0 to 2 the parity is rebuilt but stays true, so the update ends there and text is not
    // built again.
    counter.set(2);
    EXPECT_EQ(parityBuilds, 2);
    EXPECT_EQ(textBuilds, 1);
    EXPECT_EQ(notified, 0);
    // Now the parity turns false, so text is rebuilt to "odd" and the listener hears its first
    // change.
    counter.set(3);
    EXPECT_EQ(textBuilds, 2);
    EXPECT_EQ(notified, 1);
}

TEST(Reactive, DiamondDependentsSeeOneConsistentUpdate)
{
    const Provider<int> plusOne([](Ref& ref) { return ref.watch(counterProvider) + 1; });
    const Provider<int> timesTen([](Ref& ref) { return ref.watch(counterProvider) * 10; });
    int builds = 0;
    const Provider<QString> both([&](Ref& ref) {
        ++builds;
        return QStringLiteral("%1,%2").arg(ref.watch(plusOne)).arg(ref.watch(timesTen));
    });
    ProviderContainer c;
    QStringList seen;
    auto sub = c.listen(both, [&](const QString& v) { seen << v; });
    c.read(counterProvider.notifier()).set(3);
    // Both arms must be up to date before the join is built. If the join ran after just one arm, a
    // mixed value such as "4,0" would appear and the build count would be 3 instead of 2.
    EXPECT_EQ(seen, (QStringList{"4,30"}));
    EXPECT_EQ(builds, 2);
}

TEST(Reactive, RefListenCallsBackWithoutRebuildingAndEndsWithTheBuild)
{
    int builds = 0;
    std::vector<int> heard;
    const StateProvider<bool> enabled(true, QStringLiteral("enabled"));
    const Provider<int> watcher([&](Ref& ref) {
        ++builds;
        ref.watch(enabled);
        // This listener belongs to the current build of watcher and ends with it. It reports
        // counter changes without making watcher depend on the counter.
        ref.listen(counterProvider, [&](int next) { heard.push_back(next); });
        return 0;
    });
    ProviderContainer c;
    // Keeps watcher listened to, so that the change of enabled below rebuilds it at once and not
    // on some later read.
    auto keep = c.listen(watcher, [](int) {});
    auto& counter = c.read(counterProvider.notifier());
    counter.set(1);
    counter.set(2);
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    EXPECT_EQ(builds, 1);
    // A rebuild drops the old listener and makes a new one: still one call per change.
    c.read(enabled.notifier()).set(false);
    EXPECT_EQ(builds, 2);
    counter.set(3);
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3}));
}

TEST(Reactive, StateProviderSetsAndUpdates)
{
    const StateProvider<int> zoom([](Ref&) { return 10; });
    ProviderContainer c;
    auto& z = c.read(zoom.notifier());
    z.set(12);
    // update() gets the current state, here the 12 set before and not the initial 10, so the
    // result is 24.
    z.update([](int v) { return v * 2; });
    EXPECT_EQ(c.read(zoom), 24);
}

// ---- select ----

TEST(Reactive, SelectWakesOnlyWhenTheSelectedPartChanges)
{
    ProviderContainer c;
    // Depends on the number of ids alone. The notifier still publishes a Selection when just the
    // anchor moves, but the selected count compares equal and stops the update there.
    const auto count = selectionProvider.select([](const Selection& s) { return s.ids.size(); });
    std::vector<qsizetype> heard;
    auto sub = c.listen(count, [&](qsizetype n) { heard.push_back(n); });
    int builds = 0;
    const Provider<QString> summary([&](Ref& ref) {
        ++builds;
        return QStringLiteral("%1 selected").arg(ref.watch(count));
    });
    auto keep = c.listen(summary, [](const QString&) {});

    auto& n = c.read(selectionProvider.notifier());
    n.toggle("a");
    n.setAnchor("z"); // the count stays 1
    n.toggle("b");
    EXPECT_EQ(heard, (std::vector<qsizetype>{1, 2}));
    // One build for the first listen and one for each change of the count, to 1 and then to 2; the
    // anchor change adds none.
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(c.read(summary), "2 selected");
    EXPECT_EQ(c.read(count), 2);
}

// ---- families ----

TEST(Reactive, FamilyMembersAreIndependentAndKeyedByValue)
{
    QStringList built;
    const ProviderFamily<QString, QString> greeting(
        [&](Ref& ref, const QString& name) {
            built << name;
            return QStringLiteral("%1 #%2").arg(name).arg(ref.watch(counterProvider));
        },
        QStringLiteral("greeting"));
    ProviderContainer c;
    EXPECT_EQ(c.read(greeting("ann")), "ann #0");
    EXPECT_EQ(c.read(greeting("bob")), "bob #0");
    // The argument is put together from two parts, so it is a different string object with equal
    // text. It finds the existing member, and built stays at two entries.
    EXPECT_EQ(c.read(greeting(QStringLiteral("an") + "n")), "ann #0");
    EXPECT_EQ(built, (QStringList{"ann", "bob"}));
    EXPECT_EQ(greeting("ann").name(), "greeting(ann)");

    // Invalidating one member leaves the others alone: reading both afterwards builds only bob
    // again. Invalidating the family below rebuilds both, which takes the count from 3 to 5.
    c.invalidate(greeting("bob"));
    c.read(greeting("ann"));
    c.read(greeting("bob"));
    EXPECT_EQ(built, (QStringList{"ann", "bob", "bob"}));

    c.invalidate(greeting); // every member
    c.read(greeting("ann"));
    c.read(greeting("bob"));
    EXPECT_EQ(built.size(), 5);
}

namespace {
// A family notifier reaches the argument of its member through arg(), so member 2 starts at 200.
// Its bump to 201 leaves member 1 at 100.
struct LaneCounter : FamilyNotifier<int, int> {
    int build(Ref&) override { return arg() * 100; }
    void bump() { setState(state() + 1); }
};
} // namespace

TEST(Reactive, NotifierFamilyGivesEachMemberItsArgument)
{
    const NotifierProviderFamily<LaneCounter, int> lane(QStringLiteral("lane"));
    ProviderContainer c;
    c.read(lane(2).notifier()).bump();
    EXPECT_EQ(c.read(lane(1)), 100);
    EXPECT_EQ(c.read(lane(2)), 201);
}

// ---- overrides ----

TEST(Reactive, OverridesReplaceValuesBuildersAndDeepDependencies)
{
    const Provider<QString> path([](Ref&) { return QStringLiteral("/real/db"); }, QStringLiteral("path"));
    const Provider<std::shared_ptr<QString>> database(
        [&](Ref& ref) { return std::make_shared<QString>("db at " + ref.watch(path)); });
    const Provider<QString> repository([&](Ref& ref) { return "repo over " + *ref.watch(database); });
    const ProviderFamily<int, int> square([](Ref&, const int& x) { return x * x; });
    const NotifierProvider<Counter> counter;

    {
        // The override sits at the bottom of the chain; the real builders of database and
        // repository run above it and pick up the replaced path.
        ProviderContainer c({path.overrideWithValue(QStringLiteral("/tmp/test.sqlite"))});
        EXPECT_EQ(c.read(repository), "repo over db at /tmp/test.sqlite");
    }
    {
        int overrideBuilds = 0;
        // An overriding builder gets a Ref like the real one and may watch other providers, here
        // the path that is not overridden.
        ProviderContainer c({database.overrideWith([&](Ref& ref) {
            ++overrideBuilds;
            return std::make_shared<QString>("fake for " + ref.watch(path));
        })});
        EXPECT_EQ(c.read(repository), "repo over fake for /real/db");
        EXPECT_EQ(overrideBuilds, 1);
    }
    {
        // Overrides the single member 3; member 4 still goes through the family's own builder and
        // gives 16.
        ProviderContainer c({square(3).overrideWithValue(-1)});
        EXPECT_EQ(c.read(square(3)), -1);
        EXPECT_EQ(c.read(square(4)), 16);
    }
    {
        // An override of one member wins over the override of its family: 3 goes through the
        // replaced builder and gives 4, while 9 gives its fixed 0.
        ProviderContainer c({square.overrideWith([](Ref&, const int& x) { return x + 1; }), square(9).overrideWithValue(0)});
        EXPECT_EQ(c.read(square(3)), 4);
        EXPECT_EQ(c.read(square(9)), 0);
    }
    {
        struct FakeCounter : Counter {
            int build(Ref&) override { return 42; }
        };
        // Replaces the notifier object itself. The fake changes just the initial state, so the
        // inherited increment works on from 42.
        ProviderContainer c({counter.overrideWith([] { return std::make_unique<FakeCounter>(); })});
        EXPECT_EQ(c.read(counter), 42);
        c.read(counter.notifier()).increment();
        EXPECT_EQ(c.read(counter), 43);
    }
    {
        // On a notifier provider a fixed value replaces the starting state, not the notifier: its
        // methods still work and take 7 to 8.
        ProviderContainer c({counter.overrideWithValue(7)});
        EXPECT_EQ(c.read(counter), 7);
        c.read(counter.notifier()).increment();
        EXPECT_EQ(c.read(counter), 8);
    }
    // Without overrides the real builders run.
    ProviderContainer plain;
    EXPECT_EQ(plain.read(repository), "repo over db at /real/db");
}

// ---- invalidation and disposal ----

TEST(Reactive, RebuildRunsTheOldValuesDisposeCallbacksFirst)
{
    QStringList log;
    int generation = 0;
    const Provider<int> resource([&](Ref& ref) {
        const int mine = ++generation;
        log << QStringLiteral("open %1").arg(mine);
        // Copies the number because the callback runs long after this build has returned, when
        // generation may already belong to a later build.
        ref.onDispose([&log, mine] { log << QStringLiteral("close %1").arg(mine); });
        return mine;
    });
    ProviderContainer c;
    EXPECT_EQ(c.read(resource), 1);
    // Without a listener, invalidating runs the dispose callbacks at once but leaves the rebuild
    // to the next read, so "open 2" is not in the log yet.
    c.invalidate(resource);
    EXPECT_EQ(log, (QStringList{"open 1", "close 1"})); // released at once
    EXPECT_EQ(c.read(resource), 2);
    // refresh() invalidates and reads in one step: it closes generation 2 and returns the newly
    // built 3.
    EXPECT_EQ(c.refresh(resource), 3);
    c.dispose();
    EXPECT_EQ(log, (QStringList{"open 1", "close 1", "open 2", "close 2", "open 3", "close 3"}));
    // A disposed container refuses further reads with an exception instead of building values that
    // nobody would release.
    EXPECT_NE(messageOf([&] { c.read(resource); }).find("disposed"), std::string::npos);
}

TEST(Reactive, InvalidateSelfRebuildsAListenedProviderAtOnce)
{
    Ref saved;
    int builds = 0;
    const Provider<int> ticking([&](Ref& ref) {
        // Keeps a copy of the Ref beyond the build, so that the provider can be invalidated from
        // outside its builder.
        saved = ref;
        return ++builds;
    });
    ProviderContainer c;
    std::vector<int> heard;
    auto sub = c.listen(ticking, [&](int v) { heard.push_back(v); });
    // The listener makes both calls rebuild immediately. They are not merged into one, so 2 and 3
    // are both heard after the first build gave 1.
    saved.invalidateSelf();
    saved.invalidateSelf();
    EXPECT_EQ(heard, (std::vector<int>{2, 3}));
    EXPECT_TRUE(saved.mounted());
}

TEST(Reactive, DisposeGoesDependentsFirstAndRunsEachCallbackOnce)
{
    QStringList log;
    const Provider<int> base([&](Ref& ref) {
        ref.onDispose([&] { log << "base"; });
        return 1;
    });
    const Provider<int> middle([&](Ref& ref) {
        ref.onDispose([&] { log << "middle"; });
        return ref.watch(base) + 1;
    });
    const Provider<int> top([&](Ref& ref) {
        ref.onDispose([&] { log << "top"; });
        return ref.watch(middle) + 1;
    });
    const Provider<int> other([&](Ref& ref) {
        ref.onDispose([&] { log << "other"; });
        return 0;
    });
    const Provider<int> lateUser([&](Ref& ref) {
        ref.onDispose([&] { log << "lateUser"; });
        return ref.watch(other);
    });
    {
        ProviderContainer c;
        c.read(other);
        c.read(top);
        // built after `other`, but depends on it: still disposed first
        c.read(lateUser);
        c.invalidate(base); // base was last rebuilt now, yet it goes last
        c.read(base);
        c.dispose();
        // A second dispose() and the destructor that follows must not run any callback again.
        c.dispose();
    }
    // The first "base" comes from the invalidation, which does not dispose middle or top. In the
    // final disposal a value goes before those it watches: lateUser before other, and top before
    // middle before base, whatever the order of building was.
    EXPECT_EQ(log, (QStringList{"base", "lateUser", "top", "middle", "base", "other"}));
}

TEST(Reactive, AutoDisposeWaitsForTheLastListenerAndRebuildsFresh)
{
    int builds = 0, disposed = 0;
    const auto session = Provider<int>(
                             [&](Ref& ref) {
                                 ref.onDispose([&] { ++disposed; });
                                 return ++builds;
                             },
                             QStringLiteral("session"))
                             .autoDispose();
    const auto user = Provider<int>([&](Ref& ref) { return ref.watch(session) * 10; }).autoDispose();

    ProviderContainer c;
    auto a = c.listen(user, [](int) {});
    auto b = c.listen(session, [](int) {});
    EXPECT_EQ(c.read(user), 10);
    // user loses its only listener and goes in the next turn. The session loses user as a watcher
    // too, but b still holds it.
    a.cancel();
    nextTurn();
    EXPECT_FALSE(c.exists(user));
    EXPECT_TRUE(c.exists(session)); // b still listens
    EXPECT_EQ(disposed, 0);
    b.cancel();
    EXPECT_EQ(disposed, 0); // not before the event loop turns
    nextTurn();
    EXPECT_EQ(disposed, 1);
    EXPECT_FALSE(c.exists(session));

    // Dropping one listener and taking another in the same turn keeps the value.
    auto d = c.listen(session, [](int) {});
    EXPECT_EQ(c.read(session), 2);
    // The new subscription is made before the assignment drops the old one. Even if there were a
    // gap, disposal would wait for the next turn, and by then the session has a listener again.
    d = c.listen(session, [](int) {});
    nextTurn();
    EXPECT_EQ(c.read(session), 2);
    d.cancel();
    nextTurn();
    EXPECT_EQ(disposed, 2);

    // A plain read builds a value that nothing keeps.
    EXPECT_EQ(c.read(session), 3);
    nextTurn();
    EXPECT_EQ(disposed, 3);
}

TEST(Reactive, CyclesAreReportedWithTheNames)
{
    // The two providers refer to each other, so each builder reaches the other through a pointer
    // in this struct. The pointers are followed when a builder runs, which is after both have been
    // set.
    struct Loop {
        std::unique_ptr<Provider<int>> a, b;
    } loop;
    loop.a = std::make_unique<Provider<int>>([&](Ref& ref) { return ref.watch(*loop.b); }, QStringLiteral("a"));
    loop.b = std::make_unique<Provider<int>>([&](Ref& ref) { return ref.watch(*loop.a) + 1; }, QStringLiteral("b"));
    std::unique_ptr<Provider<int>> self;
    self = std::make_unique<Provider<int>>([&](Ref& ref) { return ref.watch(*self); }, QStringLiteral("self"));

    ProviderContainer c;
    EXPECT_EQ(messageOf([&] { c.read(*loop.a); }), "Dependency cycle: a -> b -> a");
    // Reading again fails in the same way: the first failure does not leave the container with a
    // half-built value that a later read would return.
    EXPECT_THROW(c.read(*loop.a), BadState);
    EXPECT_EQ(messageOf([&] { c.read(*self); }), "Dependency cycle: self -> self");
}

TEST(Reactive, BuilderFailuresReachReadersAndDependentsAndClearOnRebuild)
{
    bool broken = true;
    const Provider<int> flaky([&](Ref&) -> int {
        if (broken)
            throw InvalidArgument(QStringLiteral("no such lane"));
        return 5;
    });
    const Provider<int> user([&](Ref& ref) { return ref.watch(flaky) + 1; });
    ProviderContainer c;
    std::vector<std::string> errors;
    std::vector<int> values;
    // The build made by this subscription already fails. That failure does not reach onError, as
    // the single entry in errors at the end shows; a reader gets it as an exception.
    auto sub = c.listen(user, [&](int v) { values.push_back(v); },
                        {.onError = [&](std::exception_ptr e) { errors.push_back(messageOf([&] { std::rethrow_exception(e); })); }});
    // The exception passes through user with its own type, so a reader can catch what the failing
    // builder threw.
    EXPECT_THROW(c.read(user), InvalidArgument);
    broken = false;
    // Invalidating the source is enough to clear the failure in the dependent: user has a
    // listener, so it is rebuilt at once and its listener hears 6.
    c.invalidate(flaky);
    EXPECT_EQ(c.read(user), 6);
    EXPECT_EQ(values, (std::vector<int>{6}));
    broken = true;
    // Going from a good value back to a failure does call onError, with the original exception.
    c.invalidate(flaky);
    EXPECT_EQ(errors, (std::vector<std::string>{"no such lane"}));
}

TEST(Reactive, ListenerFailuresAreLoggedAndDoNotStopOthers)
{
    QStringList lines;
    // The sink is shared state outside the container and this lambda refers to a local list, so
    // the previous sink is kept and put back.
    auto previous = setDebugSink([&](const QString& line) { lines << line; });
    ProviderContainer c;
    int later = 0;
    auto a = c.listen(counterProvider, [](int) { throw std::runtime_error("boom"); });
    auto b = c.listen(counterProvider, [&](int) { ++later; });
    // The exception of the first listener does not come out of increment(); it is logged, and the
    // second listener is still called.
    c.read(counterProvider.notifier()).increment();
    // Restored before the checks below, since a failing ASSERT returns from the test and would
    // leave a sink that points to a dead list.
    setDebugSink(previous);
    EXPECT_EQ(later, 1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("boom"));
}

TEST(Reactive, HandlesOutliveTheContainerSafely)
{
    // Both handles are declared outside the block of the container, so they are still there after
    // it has been destroyed.
    Subscription sub;
    Ref saved;
    const Provider<int> p([&](Ref& ref) {
        saved = ref;
        return 1;
    });
    {
        ProviderContainer c;
        sub = c.listen(p, [](int) {});
    }
    // Cancelling after the container has gone must do no harm. The saved Ref reports itself
    // unmounted, and reading through it throws instead of reaching into the destroyed container.
    sub.cancel();
    EXPECT_FALSE(saved.mounted());
    EXPECT_THROW(saved.read(counterProvider), BadState);
}

// ---- futures and streams ----

namespace {
// Turns a QFuture into the Task that a FutureProvider expects. The future is taken by value, so
// the coroutine frame owns it across the suspension.
Task<int> awaitPromise(QFuture<int> future)
{
    co_return co_await future;
}
} // namespace

TEST(Reactive, FutureProviderGoesFromLoadingToDataOrError)
{
    auto promise = std::make_shared<QPromise<int>>();
    int starts = 0;
    const FutureProvider<int> answer([&](Ref) {
        ++starts;
        // Each build gets its own promise, and the shared pointer names the latest one. After a
        // reload, the test therefore finishes the promise that the current build is waiting for.
        promise = std::make_shared<QPromise<int>>();
        promise->start();
        return awaitPromise(promise->future());
    });
    ProviderContainer c;
    std::vector<AsyncValue<int>::Status> seen;
    auto sub = c.listen(answer, [&](const AsyncValue<int>& v) { seen.push_back(v.status()); });

    EXPECT_TRUE(c.read(answer).isLoading());
    EXPECT_FALSE(c.read(answer).hasValue());
    promise->addResult(42);
    promise->finish();
    // The coroutine resumes through the event loop, so the result is not expected right after
    // finish().
    ASSERT_TRUE(pumpUntil([&] { return c.read(answer).hasValue(); }));
    EXPECT_EQ(c.read(answer).value(), 42);

    // A reload keeps the old value beside the loading state.
    c.invalidate(answer);
    const auto reloading = c.read(answer);
    EXPECT_TRUE(reloading.isLoading());
    // isLoading() and the old 42 hold together here, so a view can go on showing the value while
    // the new one is on its way.
    EXPECT_EQ(reloading.valueOr(0), 42);

    promise->setException(std::make_exception_ptr(std::runtime_error("offline")));
    promise->finish();
    ASSERT_TRUE(pumpUntil([&] { return c.read(answer).hasError(); }));
    EXPECT_EQ(messageOf([&] { std::rethrow_exception(c.read(answer).error()); }), "offline");
    EXPECT_EQ(starts, 2);
    using S = AsyncValue<int>::Status;
    // The first loading state is missing because it was there when the listener subscribed, and a
    // listener hears changes from then on.
    EXPECT_EQ(seen, (std::vector<S>{S::Data, S::Loading, S::Failure}));
}

TEST(Reactive, FutureResultOfAReplacedBuildIsDropped)
{
    std::vector<std::shared_ptr<QPromise<int>>> promises;
    const FutureProvider<int> answer([&](Ref) {
        promises.push_back(std::make_shared<QPromise<int>>());
        promises.back()->start();
        return awaitPromise(promises.back()->future());
    });
    ProviderContainer c;
    auto sub = c.listen(answer, [](const AsyncValue<int>&) {});
    // The listener makes this start a second build at once, while the task of the first is still
    // waiting on its promise.
    c.invalidate(answer);
    ASSERT_EQ(promises.size(), 2u);
    // The replaced build finishes first and with a different value, so taking its result by
    // mistake would show as 1.
    promises[0]->addResult(1);
    promises[0]->finish();
    promises[1]->addResult(2);
    promises[1]->finish();
    ASSERT_TRUE(pumpUntil([&] { return c.read(answer).hasValue(); }));
    // Further turns give a late result of the first build every chance to arrive. Without them the
    // check could pass before a wrong overwrite happened.
    for (int i = 0; i < 20; ++i)
        nextTurn();
    EXPECT_EQ(c.read(answer).value(), 2);
}

TEST(Reactive, StreamProviderFollowsTheStreamAndDropsItsSubscription)
{
    StreamController<QString> source;
    int cancels = 0;
    source.setOnLastCancel([&] { ++cancels; });
    source.add("before"); // the provider joins late and still gets it
    const auto title = StreamProvider<QString>([&](Ref&) { return source.stream(); }).autoDispose();
    // Each member maps the same source to its first n characters, so member 3 turns "after" into
    // "aft". Unlike title, this family is not auto-disposed and keeps its subscription until the
    // container goes.
    const auto upper = StreamProviderFamily<QString, int>([&](Ref&, const int& n) {
        return source.stream().map([n](const QString& s) { return s.left(n); });
    });

    ProviderContainer c;
    QStringList heard;
    auto sub = c.listen(title, [&](const AsyncValue<QString>& v) { heard << v.valueOr("?"); });
    EXPECT_EQ(c.read(title).value(), "before");
    source.add("after");
    EXPECT_EQ(c.read(title).value(), "after");
    EXPECT_EQ(c.read(upper(3)).value(), "aft");
    source.addError(std::make_exception_ptr(std::runtime_error("gone")));
    EXPECT_TRUE(c.read(title).hasError());
    EXPECT_EQ(c.read(title).valueOr("?"), "after"); // the value from before the failure
    // "before" was already the value when the listener joined. The first entry is the new text,
    // and the second is the failure, for which valueOr still gives the value held before it.
    EXPECT_EQ(heard, (QStringList{"after", "after"}));

    sub.cancel();
    nextTurn();
    EXPECT_EQ(cancels, 0); // the family member still listens
    // Disposing the container drops the family member's subscription, the last one on the source,
    // so the cancel callback runs exactly once.
    c.dispose();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(source.hasListeners());
}

TEST(Reactive, StreamWithoutAValueIsLoading)
{
    StreamController<int> source;
    const StreamProvider<int> p([&](Ref&) { return source.stream(); });
    ProviderContainer c;
    EXPECT_TRUE(c.read(p).isLoading());
    // value() has nothing to return while the first value is outstanding, so it throws. Callers
    // that cannot rule this out need valueOr or a check first.
    EXPECT_THROW(c.read(p).value(), BadState);
    source.add(3);
    EXPECT_EQ(c.read(p), AsyncValue<int>::data(3));
}

// ---- notifiers across rebuilds ----

namespace {
inline const StateProvider<int> stepProvider(1, QStringLiteral("step"));

// The build count is a member, so it goes on counting just as long as rebuilds happen on the same
// object. With step 1 the state starts at 100, and advance() adds the step to it.
struct Stepper : Notifier<int> {
    int builds = 0;
    int build(Ref& ref) override
    {
        ++builds;
        return ref.watch(stepProvider) * 100;
    }
    // Reads the step without subscribing. The dependency on the step comes from the watch in
    // build(), which is what marks the notifier when the step changes.
    void advance() { setState(state() + ref().read(stepProvider)); }
};
inline const NotifierProvider<Stepper> stepperProvider(QStringLiteral("stepper"));
} // namespace

TEST(Reactive, NotifierRebuildsOnTheSameObjectAndMethodsSeeTheFreshState)
{
    ProviderContainer c;
    Stepper& s = c.read(stepperProvider.notifier());
    s.advance();
    EXPECT_EQ(c.read(stepperProvider), 101);
    // Nothing listens, so the change of step only marks the notifier; its
    // next method call builds first and works on the new state.
    c.read(stepProvider.notifier()).set(2);
    // The pending rebuild gives 2 * 100 and the call adds 2, so the state is 202. The earlier 101
    // is gone, since a rebuild replaces the state.
    s.advance();
    EXPECT_EQ(&c.read(stepperProvider.notifier()), &s);
    EXPECT_EQ(s.builds, 2);
    EXPECT_EQ(c.read(stepperProvider), 202);
}

TEST(Reactive, SetStateInsideItsOwnBuildIsRefused)
{
    // Publishing a state during build would compete with the state that build returns, so the call
    // throws and the message names the provider.
    struct Eager : Notifier<int> {
        int build(Ref&) override
        {
            setState(1);
            return 0;
        }
    };
    const NotifierProvider<Eager> eager(QStringLiteral("eager"));
    ProviderContainer c;
    EXPECT_EQ(messageOf([&] { c.read(eager); }), "eager: setState while it builds; build returns the state");
}

TEST(Reactive, WatchingANotifierKeepsItAliveWithoutRebuildingOnItsState)
{
    const auto session = NotifierProvider<Counter>().autoDispose();
    int builds = 0;
    const auto controls = Provider<Counter*>([&](Ref& ref) {
                              ++builds;
                              // Watches the notifier object and not its state: increment() does
                              // not rebuild controls, but the dependency still keeps the session
                              // alive and the returned pointer valid.
                              return &ref.watch(session.notifier());
                          }).autoDispose();
    ProviderContainer c;
    auto sub = c.listen(controls, [](Counter*) {});
    c.read(controls)->increment();
    nextTurn();
    EXPECT_EQ(c.read(session), 1);
    EXPECT_EQ(builds, 1);
    sub.cancel();
    nextTurn();
    // The session loses its last watcher only when controls is disposed in an earlier pass, so a
    // second turn leaves room for its own disposal.
    nextTurn();
    EXPECT_FALSE(c.exists(session));
}

TEST(Reactive, AutoDisposeFamilyMembersGoWhenTheirWatcherMovesOn)
{
    QStringList disposed;
    const auto block = ProviderFamily<QString, QString>(
                           [&](Ref& ref, const QString& id) {
                               ref.onDispose([&disposed, id] { disposed << id; });
                               return "block " + id;
                           },
                           QStringLiteral("block"))
                           .autoDispose();
    const StateProvider<QString> openId(QStringLiteral("a"));
    // The inner watch picks the id and the outer one the block for it. Dependencies are made anew
    // by each build, so after the id changes to "b" nothing watches block "a" any more.
    const Provider<QString> inspector([&](Ref& ref) { return ref.watch(block(ref.watch(openId))); });

    ProviderContainer c;
    auto sub = c.listen(inspector, [](const QString&) {});
    EXPECT_EQ(c.read(inspector), "block a");
    c.read(openId.notifier()).set("b");
    EXPECT_EQ(c.read(inspector), "block b");
    EXPECT_TRUE(c.exists(block("a"))); // until the event loop turns
    nextTurn();
    EXPECT_FALSE(c.exists(block("a")));
    EXPECT_TRUE(c.exists(block("b")));
    EXPECT_EQ(disposed, (QStringList{"a"}));
    c.dispose();
    // Block "b" was still watched, so it is released by the container and not by auto-dispose.
    EXPECT_EQ(disposed, (QStringList{"a", "b"}));
}

TEST(Reactive, AsyncBuilderFailuresBecomeTheValuesError)
{
    // The co_return makes this lambda a coroutine, so the exception is stored in the task it
    // returns. Without it the throw would leave the builder directly, which is the case tested by
    // the next provider.
    auto failingTask = [](Ref) -> Task<int> {
        throw InvalidArgument(QStringLiteral("bad id"));
        co_return 0;
    };
    const FutureProvider<int> failsInTask(failingTask);
    // An ordinary function that throws before any Task exists. The provider has to catch this
    // itself and turn it into the same error value; the stream builder below is the same case.
    const FutureProvider<int> failsBeforeTask([](Ref&) -> Task<int> { throw InvalidArgument(QStringLiteral("bad id")); });
    const StreamProvider<int> failsBeforeStream([](Ref&) -> Stream<int> { throw InvalidArgument(QStringLiteral("bad id")); });
    ProviderContainer c;
    // The three reads share the type AsyncValue<int> and so fit into one list. The failures are
    // there on the first read, without a turn of the event loop, and value() throws the stored
    // exception again.
    for (const auto& value : {c.read(failsInTask), c.read(failsBeforeTask), c.read(failsBeforeStream)}) {
        ASSERT_TRUE(value.hasError());
        EXPECT_EQ(messageOf([&] { value.value(); }), "bad id");
    }
}
