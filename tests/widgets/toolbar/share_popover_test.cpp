// The flex slot's share popover: its entries by the task's state and the
// share host, the JSON file, Markdown on the clipboard, the PDF, and the
// share link against a stand-in share host, each finishing after the
// popover has gone.
#include "selection_fixture.h"

#include "exchange/export_service.h"
#include "exchange/fake_dialogs.h"
#include "state/online/account_providers.h"
#include "state/online/share_host.h"
#include "support/fake_web_api.h"
#include "widgets/share/task_flex_card.h"
#include "widgets/share/task_flex_sheet.h"
#include "widgets/toolbar/share_popover.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace tavrin;
using namespace tavrin::widgets;
using models::Expiry;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// The host in use, switched by the test between the stand-in and none.
class SwitchedHost final : public state::ShareHost {
public:
    // Must be set before the first call, because each override dereferences it unchecked. The
    // wrapper itself is what gets registered, so a test can swap the host here without building a
    // new override.
    std::shared_ptr<state::ShareHost> current;
    QString host() const override { return current->host(); }
    bool available() const override { return current->available(); }
    Task<state::ShareResult> publish(models::TaskTemplate taskTemplate, Expiry expiry) override
    {
        return current->publish(std::move(taskTemplate), expiry);
    }
    Task<std::optional<models::ShareLink>> fetchLink(QString id) override { return current->fetchLink(std::move(id)); }
};

// Drives the whole path a user takes: store a task, select it, tap the flex slot, then tap an
// entry. The usual order is useStandIn when a link is wanted, then task, openShare and choose; the
// test then waits for the dialog, sheet or notice that follows.
class SharePopoverTest : public test::SelectionToolbarTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        // Starts with a host that reports itself unavailable, so the link entry stays out of the
        // popover until useStandIn is called.
        switched->current = std::make_shared<state::AbsentShareHost>(s("share.test"));
        models::Account account;
        account.id = s("u1");
        account.email = s("maya@example.com");
        account.username = s("maya");
        return {state::shareHostProvider.overrideWithValue(std::shared_ptr<state::ShareHost>(switched)),
                state::accountProvider.overrideWithValue(std::optional<models::Account>(account))};
    }
    void useStandIn()
    {
        // The shown name and the request address are set apart: texts and links say share.test
        // while the uploads land in the fake. The base is read here, so a test that replaces the
        // fake has to call this again.
        switched->current = std::make_shared<state::CloudflareShareHost>(
            state::CloudflareShareHost::Settings{s("share.test"), fake->base()},
            [this]() -> Task<std::optional<QString>> {
                // Read each time the host asks for a token, so a test may set or clear it after
                // useStandIn. An empty optional stands for a signed-out user.
                std::optional<QString> copy = token;
                co_return copy;
            });
    }
    data::TaskBlock task(const char* id, const QString& title, bool completed = false)
    {
        data::TaskBlock b = put(s(id), at(10), at(11));
        b.title = title;
        if (completed)
            b.state = s("completed");
        // The first put stores the block under its id and times; this one stores it again with the
        // title and state, which is what the toolbar and the exporters then read.
        put(b);
        return b;
    }
    // Opened on the task's row as stored now.
    SharePopover* openShare(const char* id)
    {
        // Starts from an empty selection even when the same task was selected before, as in tests
        // that open one task several times.
        c().read(state::selectionProvider.notifier()).clear();
        settleBar();
        c().read(state::selectionProvider.notifier()).selectOnly(s(id));
        // The bar catches up with the selection through queued work, so each poll drains events
        // and rebuilds before reading the tip. If the share text does not show up the result is
        // null, which the caller's ASSERT_TRUE reports.
        if (!settled([&] {
                settleBar();
                return tip(s("flexSlot")) == s("Share, export, or back up this task");
            }))
            return nullptr;
        // Kept by value, so the callable stays alive even if the bar rebuilds its controls while
        // it runs.
        const auto tap = toolRow().control(s("flexSlot"))->tap(0);
        if (!tap)
            return nullptr;
        tap();
        return opened<SharePopover>();
    }
    QStringList titles(SharePopover* popover)
    {
        QStringList out;
        for (SharePopoverAction* each : popover->actions())
            out << each->title();
        return out;
    }
    void choose(const char* title)
    {
        // An ASSERT in here leaves only this helper, not the test that called it. Tests therefore
        // go on to check for the dialog, notice or save they expect next.
        SharePopover* popover = opened<SharePopover>();
        ASSERT_TRUE(popover);
        SharePopoverAction* entry = popover->action(s(title));
        ASSERT_TRUE(entry) << title;
        tap(entry);
        EXPECT_TRUE(goneAll<SharePopover>()) << "the entry closes the popover first";
    }

    std::shared_ptr<SwitchedHost> switched = std::make_shared<SwitchedHost>();
    // Held by pointer so that a test can put a fresh recorder in its place for each case.
    std::unique_ptr<test::FakeShareHost> fake = std::make_unique<test::FakeShareHost>();
    std::optional<QString> token = s("tok");
};

TEST_F(SharePopoverTest, TheEntriesFollowTheTasksStateAndTheHost)
{
    task("up", s("Plan"));
    task("done", s("Shipped"), true);
    SharePopover* popover = openShare("up");
    ASSERT_TRUE(popover);
    // An unfinished task with no host available gets the three exports alone: no image, because
    // the task is not completed, and no link, because nothing can take it.
    EXPECT_EQ(titles(popover), (QStringList{s("Export as PDF"), s("Copy as Markdown"), s("Export as JSON")}));
    closePopups();

    useStandIn();
    popover = openShare("done");
    ASSERT_TRUE(popover);
    // Completion adds the image entry and an available host adds the link entry, both ahead of the
    // same three exports.
    EXPECT_EQ(titles(popover), (QStringList{s("Share as image"), s("Share a link"), s("Export as PDF"),
                                            s("Copy as Markdown"), s("Export as JSON")}));
    EXPECT_EQ(popover->action(s("Share a link"))->subtitle(), s("A page on share.test — expires in a week by default"));
    EXPECT_EQ(popover->action(s("Share as image"))->subtitle(), s("A flex card — pick a background, save as PNG"));
    EXPECT_TRUE(popover->action(s("Share as image"))->isActionEnabled());
    EXPECT_TRUE(popover->action(s("Share a link"))->isActionEnabled());
}

TEST_F(SharePopoverTest, ShareAsImageClosesThePopoverThenOpensTheSheetForThatTask)
{
    task("done", s("Shipped"), true);
    ASSERT_TRUE(openShare("done"));
    choose("Share as image");
    auto* sheet = opened<TaskFlexSheet>();
    ASSERT_TRUE(sheet);
    // The popover is already gone here, so the title shows that the sheet was given the right task
    // and does not depend on the popover.
    EXPECT_EQ(sheet->card()->content().title, s("Shipped"));
    EXPECT_EQ(sheet->background(), CardBackground(CardLuxeBackground{0, 0}));
    sheet->reject();
    EXPECT_TRUE(goneAll<TaskFlexSheet>());
}

TEST_F(SharePopoverTest, JsonProposesASafeNameStampsTheExportAndNamesThePathWhole)
{
    test::InstalledDialogs dialogs;
    QTemporaryDir dir;
    // The proposed name carries the day, so the clock is pinned. It also lets the export stamp be
    // compared for exact equality with now further down.
    clock.fixed().set(DateTime::local(2026, 5, 20, 9, 0));
    struct Case {
        const char* title;
        const char* proposed;
    };
    // The outer spaces go and each of the colon, slash and question mark becomes a hyphen, giving
    // "Q3 plan- draft-v2-". The date is joined with one more hyphen, hence the double one. A title
    // of spaces alone falls back to a fixed stem.
    const Case cases[] = {{"  Q3 plan: draft/v2?  ", "Q3 plan- draft-v2--2026-05-20.json"},
                          {"   ", "tavrin-task-2026-05-20.json"}};
    // Read once before the loop, so the check holds whatever value the database starts with.
    const std::optional<DateTime> before = wait(db->getAppStats())->lastExportedAt;
    for (const Case& each : cases) {
        // The record is emptied so that a size of one means this case's own dialog. With no answer
        // set, the dialog counts as cancelled.
        dialogs.fake->saves.clear();
        dialogs.fake->answer.reset();
        task("j", s(each.title));
        ASSERT_TRUE(openShare("j"));
        choose("Export as JSON");
        ASSERT_TRUE(settled([&] { return dialogs.fake->saves.size() == 1; }));
        EXPECT_EQ(dialogs.fake->saves[0].proposedName, s(each.proposed));
        // Gives a wrong stamp or notice time to appear; checking straight after the dialog could
        // pass too early.
        test::drainEvents(20);
        EXPECT_EQ(wait(db->getAppStats())->lastExportedAt, before) << "a cancelled save stamps nothing";
        EXPECT_EQ(notice(), QString());
    }

    // A saved file: stamped, and a long path shown whole on wrapped lines.
    const QString base = dir.path() + s("/");
    // The filler makes the path exactly 200 characters: with a 30-character base it is 165
    // letters, plus 5 for ".json". The base must be shorter than 195.
    const QString path = base + QString(200 - base.size() - 5, u'p') + s(".json");
    ASSERT_EQ(path.size(), 200);
    dialogs.fake->answer = path;
    ASSERT_TRUE(openShare("j"));
    choose("Export as JSON");
    // Waiting for the notice comes first, since the stamp and the file are only worth reading once
    // the save has finished.
    ASSERT_TRUE(noticeIs(s("Saved to ") + path));
    EXPECT_EQ(wait(db->getAppStats())->lastExportedAt, DateTime::now());
    EXPECT_EQ(test::fileBytes(path), exchange::ExportService::buildJson({*row(s("j"))}).toUtf8());
    const SnackBar* bar = shownSnackBar(host);
    ASSERT_TRUE(bar);
    EXPECT_GE(bar->lines().size(), 2);
    EXPECT_LE(bar->lines().size(), kSnackBarMaxLines);
    QString joined = bar->lines().join(QString());
    // Wrapping can change the spaces at line ends, so both sides drop them. What remains must
    // match in full, which an ellipsis or a lost character would break.
    EXPECT_EQ(joined.remove(u' '), QString(s("Saved to ") + path).remove(u' '));
    EXPECT_LE(bar->width(), 560);
    EXPECT_EQ(bar->durationMs(), 4000);
}

TEST_F(SharePopoverTest, MarkdownGoesOnTheClipboardAndPdfExportsAtOnce)
{
    const data::TaskBlock t = task("m", s("Notes for Friday"));
    // Emptied first so that text left from earlier cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(openShare("m"));
    choose("Copy as Markdown");
    ASSERT_TRUE(noticeIs(s("Copied as Markdown")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), exchange::ExportService::buildMarkdown({*row(s("m"))}));

    test::InstalledDialogs dialogs;
    ASSERT_TRUE(openShare("m"));
    choose("Export as PDF");
    // The test answers nothing between the entry and the save dialog, so a settings step in
    // between would make this time out. The limit is passed explicitly instead of using the
    // default.
    ASSERT_TRUE(settled([&] { return dialogs.fake->saves.size() == 1; }, 20000));
    EXPECT_EQ(dialogs.fake->saves[0].extension, s("pdf"));
}

TEST_F(SharePopoverTest, ALinkIsPublishedForTheChosenLifetimeOrTheFailureNamed)
{
    struct Case {
        Expiry expiry;
        bool signedIn;
        int status;
        bool big;
        const char* notice; // null: the link's address
        // An empty value means the header must be absent. It is compared only for cases that
        // publish.
        std::optional<QByteArray> ttl;
    };
    // A week is 7 x 24 x 3600 = 604800 seconds, while forever sends no lifetime at all. The
    // signed-out and oversized cases keep status 200, so their failure can only come from a check
    // made before the upload.
    const Case cases[] = {
        {Expiry::week, true, 200, false, nullptr, QByteArray("604800")},
        {Expiry::forever, true, 200, false, nullptr, std::nullopt},
        {Expiry::hour, false, 200, false, "Sign in to share a link.", std::nullopt},
        {Expiry::day, true, 200, true, "That page is too big to share as a link.", std::nullopt},
        {Expiry::month, true, 500, false, "Couldn't publish that just now.", std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(models::ExpiryX::label(each.expiry).toStdString());
        // A new fake starts with no recorded uploads, so the counts below belong to one case. It
        // has to come before useStandIn, which reads its address.
        fake = std::make_unique<test::FakeShareHost>();
        useStandIn();
        // Clears the last case's notice, which could otherwise end the wait early.
        dropNotice();
        data::TaskBlock t = task("l", s("Q3 plan"));
        if (each.big) {
            t.description = QString(300'000, u'x');
            put(t);
        }
        token = each.signedIn ? std::optional<QString>(s("tok")) : std::nullopt;
        fake->acceptPuts(each.status);
        // A marker: finding it unchanged later proves that a failed share left the clipboard
        // alone.
        QGuiApplication::clipboard()->setText(s("before"));
        ASSERT_TRUE(openShare("l"));
        choose("Share a link");
        auto* dialog = opened<ExpiryDialog>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->bodyText(), s("A copy of this page goes on share.test. It is a snapshot — changes you make "
                                        "afterwards will not appear on it, and files do not travel."));
        dialog->choose(each.expiry);
        if (each.notice) {
            ASSERT_TRUE(noticeIs(s(each.notice))) << notice().toStdString();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), s("before")) << "nothing copied";
            // Only the 500 case reaches the host and records an upload; the two refused beforehand
            // record none.
            EXPECT_EQ(fake->puts().size(), each.status == 200 ? 0 : 1);
            continue;
        }
        ASSERT_TRUE(settled([&] { return notice().startsWith(s("Link copied — ")); })) << notice().toStdString();
        ASSERT_EQ(fake->puts().size(), 1);
        const test::RecordedRequest sentPut = fake->puts().last();
        ASSERT_TRUE(sentPut.path.startsWith("/s/"));
        // Three characters for "/s/" and twelve for the id, 15 in all.
        EXPECT_EQ(sentPut.path.size(), 3 + 12);
        EXPECT_EQ(sentPut.headers.value("x-tavrin-ttl", QByteArray()), each.ttl.value_or(QByteArray()));
        // The value lookup gives the same empty result for a missing header and an empty one, so
        // presence is checked separately.
        EXPECT_EQ(sentPut.headers.contains("x-tavrin-ttl"), each.ttl.has_value());
        EXPECT_TRUE(sentPut.body.contains("maya")) << "the account's handle as author";
        // Built from the shown host name and the path that was really uploaded, so the copied link
        // and the stored page must share one id.
        const QString address = s("https://share.test") + QString::fromUtf8(sentPut.path);
        EXPECT_EQ(notice(), s("Link copied — ") + address);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
        // A link's notice stays for 6000 ms, against 4000 for a saved file.
        EXPECT_EQ(shownSnackBar(host)->durationMs(), 6000);
    }
}

TEST_F(SharePopoverTest, ALifetimeChosenLongAfterThePopoverClosedStillPublishes)
{
    useStandIn();
    fake->acceptPuts(200);
    task("late", s("Late"));
    ASSERT_TRUE(openShare("late"));
    choose("Share a link");
    auto* dialog = opened<ExpiryDialog>();
    ASSERT_TRUE(dialog);
    // Time moves on and the selection goes away while the dialog waits, so the publish cannot lean
    // on the popover or on the task still being selected.
    clock.fixed().set(DateTime::now() + Duration::fromSeconds(30));
    c().read(state::selectionProvider.notifier()).clear();
    test::drainEvents(50);
    dialog->choose(Expiry::week);
    ASSERT_TRUE(settled([&] { return notice().startsWith(s("Link copied — ")); }));
    EXPECT_EQ(fake->puts().size(), 1);

    // Cancelled: nothing goes out.
    task("late", s("Late"));
    ASSERT_TRUE(openShare("late"));
    choose("Share a link");
    dialog = opened<ExpiryDialog>();
    ASSERT_TRUE(dialog);
    dialog->reject();
    test::drainEvents(50);
    // Still the one upload from the first half; a cancelled dialog that published would make it
    // two.
    EXPECT_EQ(fake->puts().size(), 1);
}

TEST(ShareTexts, FailuresAndLifetimes)
{
    EXPECT_EQ(shareFailureNotice(state::ShareFailure::notConfigured), s("Sharing is not switched on."));
    // Being offline reads the same to the user as a host that answers with an error.
    EXPECT_EQ(shareFailureNotice(state::ShareFailure::offline), s("Couldn't publish that just now."));
    QStringList labels;
    for (Expiry each : models::ExpiryX::all())
        labels << expiryLabel(each);
    // Also fixes the order of the choices, from the shortest lifetime to the longest.
    EXPECT_EQ(labels, (QStringList{s("An hour"), s("A day"), s("A week"), s("A month"), s("Forever")}));
    EXPECT_EQ(expirySubtitle(Expiry::forever), s("Until you remove it yourself"));
    // A week runs out by itself and carries no extra line, unlike forever.
    EXPECT_EQ(expirySubtitle(Expiry::week), QString());
}

} // namespace
