// The mention bar over the app's repository: its hint, rows and create row,
// the source and sealed tasks it leaves out, a slow search overtaken by a
// newer one, and "Create & link" making one note however often clicked;
// and the open mention a field keeps.
#include "widgets/common/mention_bar.h"

#include "widgets/app_scope_fixture.h"

#include "models/tasks/task_records.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/repository/undo_manager.h"
#include "platform/base/debug_log.h"
#include "state/workspace/toolbar_channels.h"

#include <QCoroTimer>
#include <QTest>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using models::TavMention;

QString s(const char* text) { return QString::fromUtf8(text); }

// Each bar reports a chosen row through its callback, which appends to picks, so a test can check
// both what was picked and how often. The tasks go into the fixture's database, where the bar's
// own search finds them.
class MentionBar : public test::AppScopeTest {
protected:
    struct Pick {
        TavMention mention;
        data::TaskBlock task;
    };
    QList<Pick> picks;

    TavMentionBar* make(const QString& source = s("src"))
    {
        auto* bar = new TavMentionBar(source, [this](const TavMention& m, const data::TaskBlock& t) {
            picks.append({m, t});
        }, host);
        bar->setGeometry(0, 0, 320, 240);
        return bar;
    }
    // Acts as if the @ stood at offset 4. The query starts at 5, so "mark" ends at 9. The bar's
    // height depends on its rows, so it is sized again after the mention is set.
    static void open(TavMentionBar* bar, const QString& query)
    {
        bar->setMention(TavMention{4, query, 5 + query.size()});
        bar->resize(320, bar->sizeHint().height());
    }
    // Stores a one-hour block and returns the record, so a test can alter it and put it again
    // under the same id.
    data::TaskBlock task(const QString& id, const QString& title, int hour = 9)
    {
        data::TaskBlock t = block(id, at(hour), at(hour + 1));
        t.title = title;
        put(t);
        return t;
    }
    static int count(const QStringList& rows, const QString& prefix)
    {
        return int(std::count_if(rows.begin(), rows.end(), [&](const QString& r) { return r.startsWith(prefix); }));
    }
};

TEST_F(MentionBar, AnAtAloneShowsTheHintAndMatchesShowAtMostSix)
{
    for (int i = 0; i < 9; ++i)
        task(s("m") + QString::number(i), s("Market ") + QString::number(i), 8 + i);
    auto* bar = make();
    EXPECT_TRUE(bar->isHidden());
    open(bar, QString());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->shownRows(), QStringList{s("hint")});
    EXPECT_EQ(bar->hintText(), s("Type to link a note or task  \u00b7  esc to close"));
    EXPECT_EQ(bar->searchCount(), 0) << "the empty query is not looked up";

    open(bar, s("mark"));
    ASSERT_TRUE(test::waitUntil([&] { return !bar->results().isEmpty(); }));
    EXPECT_EQ(count(bar->shownRows(), s("row:")), 6);
    // Everything after the six rows is compared, so nothing else may follow the divider and the
    // create row.
    EXPECT_EQ(bar->shownRows().mid(6), (QStringList{s("divider"), s("create")}));
    EXPECT_EQ(bar->createText(), s("Create & link \"mark\""));

    // Hidden and shown again with the same query: the old rows, no search.
    const int searches = bar->searchCount();
    bar->setMention(std::nullopt);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->sizeHint().height(), 0);
    open(bar, s("mark"));
    EXPECT_EQ(bar->searchCount(), searches);
    EXPECT_EQ(count(bar->shownRows(), s("row:")), 6);
}

TEST_F(MentionBar, TheEditedTaskAndASealedOneNeverShow)
{
    task(s("src"), s("Plan itself"));
    task(s("a"), s("Plan A"));
    data::TaskBlock sealed = task(s("z"), s("Plan sealed"), 7);
    // task() has stored the plain block already; this turns it into a completed one with a seal
    // and stores it again. The completion at 7:30 falls within its hour from 7 to 8.
    sealed.state = s("completed");
    sealed.sealCodeHash = s("hash");
    sealed.sealDelayMinutes = 0;
    sealed.historyJson = models::encodeHistory({{at(7, 30), models::HistoryEventType::completed, QString()}});
    put(sealed);
    auto* bar = make(s("src"));
    open(bar, s("plan"));
    ASSERT_TRUE(test::waitUntil([&] { return !bar->results().isEmpty(); }));
    // The wait above ends with the first result, so this leaves time for a wrongly offered task to
    // turn up before the ids are read.
    test::drainEvents(50);
    QStringList ids;
    for (const auto& t : bar->results())
        ids.append(t.id);
    EXPECT_EQ(ids, QStringList{s("a")});

    // Unsealed during this run, it is offered.
    c().read(state::unsealedForSessionProvider.notifier()).set(QSet<QString>{s("z")});
    // The trailing space makes this a different query. The same one again would show the old rows
    // without a new search, and the unsealed task would not appear.
    open(bar, s("plan "));
    ASSERT_TRUE(test::waitUntil([&] { return bar->results().size() == 2; }));
}

TEST_F(MentionBar, AnExactTitleHidesTheCreateRowAStartOfOneKeepsIt)
{
    // The stored title has spaces around it and a small o, so matching "Oslo" must ignore both the
    // outer spaces and the case.
    task(s("o1"), s(" oslo "));
    auto* bar = make();
    open(bar, s("Oslo"));
    ASSERT_TRUE(test::waitUntil([&] { return !bar->results().isEmpty(); }));
    EXPECT_EQ(bar->shownRows(), QStringList{s("row:o1")});
    EXPECT_EQ(bar->createText(), QString());

    auto* other = make();
    // Added only now, so the first bar had just one match. "Osl" finds both tasks but equals
    // neither title, and the create row stays.
    task(s("o2"), s("Oslo trip"));
    open(other, s("Osl"));
    ASSERT_TRUE(test::waitUntil([&] { return other->results().size() == 2; }));
    EXPECT_EQ(other->shownRows().mid(2), (QStringList{s("divider"), s("create")}));

    auto* none = make();
    open(none, s("qqqzzz"));
    // With no match the results stay empty, so there is nothing in them to wait for; the search
    // count shows that the lookup has begun, and the draining lets it finish.
    ASSERT_TRUE(test::waitUntil([&] { return none->searchCount() == 1; }));
    test::drainEvents(100);
    EXPECT_EQ(none->shownRows(), QStringList{s("create")}) << "no divider without rows";

    // A click on a row picks that task with the mention.
    ASSERT_TRUE(bar->tapRow(s("row:o1")));
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].task.id, s("o1"));
    EXPECT_EQ(picks[0].mention.query, s("Oslo"));
}

TEST_F(MentionBar, ASlowSearchFinishingAfterANewerOneIsDropped)
{
    auto* bar = make();
    // Stands in for the real search: "a" answers after 300 ms and "ab" after 10 ms, so the older
    // query finishes last. The block's id is the query, which tells whose answer is on show.
    bar->setSearch([](QString query, DateTime, QSet<QString>) -> Task<QList<data::TaskBlock>> {
        QTimer timer;
        timer.start(query == s("a") ? 300 : 10);
        co_await timer;
        co_return QList<data::TaskBlock>{block(query, at(9), at(10))};
    });
    open(bar, s("a"));
    open(bar, s("ab"));
    ASSERT_TRUE(test::waitUntil([&] { return !bar->results().isEmpty(); }));
    // Longer than the slow search needs, so its answer has arrived by the time the rows are
    // checked.
    test::drainEvents(450);
    ASSERT_EQ(bar->results().size(), 1);
    EXPECT_EQ(bar->results()[0].id, s("ab"));
}

TEST_F(MentionBar, CreateAndLinkMakesOneNoteHoweverOftenClicked)
{
    auto* bar = make();
    open(bar, s("  Oslo "));
    ASSERT_TRUE(test::waitUntil([&] { return bar->searchCount() == 1; }));
    test::drainEvents(50);
    const int before = rows().size();
    // The first tap sets creating(), and the second comes while that creation is still running.
    // Its return value is left unchecked: what counts is that it adds no second note and no second
    // pick.
    ASSERT_TRUE(bar->tapRow(s("create")));
    EXPECT_TRUE(bar->creating());
    bar->tapRow(s("create"));
    ASSERT_TRUE(test::waitUntil([&] { return !picks.isEmpty() && !bar->creating(); }));
    // Leaves time for a second note to appear, if the second tap had started one.
    test::drainEvents(100);
    EXPECT_EQ(picks.size(), 1);
    EXPECT_EQ(rows().size(), before + 1);
    const auto note = row(picks[0].task.id);
    ASSERT_TRUE(note);
    // The query was "  Oslo ", so the title is trimmed before the note is stored.
    EXPECT_EQ(note->title, s("Oslo"));
    EXPECT_TRUE(note->unscheduled);
    EXPECT_EQ(c().read(state::taskRepositoryProvider)->undoManager()->state().undoLabel.value_or(QString()),
              s("Create block"));
}

TEST_F(MentionBar, AFailedCreationLogsOneLineAndTheRowComesBack)
{
    QStringList lines;
    const DebugSink previous = setDebugSink([&](const QString& line) { lines.append(line); });
    // The trigger aborts every insert into task_blocks, so the creation fails inside SQLite. A
    // TEMP trigger belongs to its connection and is not written to the database file.
    wait(db->run([](sql::Executor& e) {
        e.exec(s("CREATE TEMP TRIGGER refuse_insert BEFORE INSERT ON task_blocks BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    auto* bar = make();
    open(bar, s("Oslo"));
    ASSERT_TRUE(test::waitUntil([&] { return bar->searchCount() == 1; }));
    ASSERT_TRUE(bar->tapRow(s("create")));
    ASSERT_TRUE(test::waitUntil([&] { return !bar->creating(); }));
    setDebugSink(previous);
    EXPECT_TRUE(picks.isEmpty());
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(s("Tavrin: ")));
    EXPECT_FALSE(bar->isHidden()) << "the mention stays open";
    EXPECT_EQ(bar->createText(), s("Create & link \"Oslo\""));
}

TEST(MentionWatch, ASelectionOpensNothingAndEscapeKeepsTheMentionShut)
{
    QTextDocument doc(s("see @ab"));
    QTextCursor caret(&doc);
    // The @ stands at 4, and 7 is the end of "@ab". refresh() returns whether the mention changed,
    // so opening it gives true, and so does closing it below.
    caret.setPosition(7);
    MentionWatch watch;
    EXPECT_TRUE(watch.refresh(doc.toPlainText(), caret));
    ASSERT_TRUE(watch.mention());
    EXPECT_EQ(watch.mention()->start, 4);

    QTextCursor selection(&doc);
    selection.setPosition(5);
    selection.setPosition(7, QTextCursor::KeepAnchor);
    EXPECT_TRUE(watch.refresh(doc.toPlainText(), selection));
    EXPECT_FALSE(watch.mention());

    EXPECT_TRUE(watch.refresh(doc.toPlainText(), caret));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The first Escape is consumed because it closes an open mention; the second finds none and is
    // left for others to handle.
    EXPECT_TRUE(watch.handleKey(&escape));
    EXPECT_FALSE(watch.mention());
    EXPECT_FALSE(watch.handleKey(&escape)) << "no mention: Escape passes";
    // The same @ with one more letter typed: the mention stays shut after Escape, so refresh()
    // reports no change. The text is passed separately from the caret, whose own document still
    // reads "see @ab".
    EXPECT_FALSE(watch.refresh(s("see @abc"), [&] {
        QTextCursor c(&doc);
        c.setPosition(7);
        return c;
    }()));
    EXPECT_FALSE(watch.mention());

    // A caret past the text reads as its end.
    QTextDocument other(s("@x"));
    QTextCursor end(&other);
    end.setPosition(2);
    MentionWatch fresh;
    EXPECT_TRUE(fresh.refresh(s("@x"), end));
}

} // namespace
} // namespace tavrin::widgets
