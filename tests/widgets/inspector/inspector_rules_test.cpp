// The inspector's plain rules: the lock and the banner, the seal, page order
// and the outline, the delete question, icon text, file names and the PDF
// notices, the reading view's content and the column's places.
#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "exchange/file_names.h"
#include "models/pages/block_page.h"
#include "models/tasks/tags_properties.h"
#include "widgets/inspector/inspector_rules.h"
#include "widgets/inspector/inspector_sections.h"
#include "widgets/inspector/reading_view.h"

#include <gtest/gtest.h>

namespace tavrin::widgets::inspector {
namespace {

// The literals hold emoji, kana and typographic dashes in UTF-8, so they are decoded explicitly
// instead of through a Latin-1 conversion that would split them into wrong characters.
QString s(const char* text) { return QString::fromUtf8(text); }

// Everything happens on 10 March 2025, local time, unless a day is given. The day comes last, so a
// time on the next day must spell out minutes and seconds: at(16, 0, 0, 11).
DateTime at(int hour, int minute = 0, int second = 0, int day = 10)
{
    return DateTime::local(2025, 3, day, hour, minute, second);
}

// An open task from 14:00 to 16:00. The two-hour length matters: a tenth of it is 12 minutes,
// which puts the lock at 14:12, and the day after its end runs out at 16:00 on the 11th.
data::TaskBlock running()
{
    data::TaskBlock b;
    b.id = s("t");
    b.title = s("Task t");
    b.colorValue = 0xFF336699;
    b.start = at(14);
    b.end = at(16);
    b.rootTaskId = b.id;
    return b;
}

// The completion time lives in the history JSON, not in a field of its own, so state and history
// are both set here. The planned 14:00 to 16:00 stays as it is, even when the completion given is
// earlier.
data::TaskBlock completedAt(const DateTime& when)
{
    data::TaskBlock t = running();
    t.state = s("completed");
    t.historyJson = models::encodeHistory({{when, models::HistoryEventType::completed, QString()}});
    return t;
}

// The lock starts exactly at a tenth of the planned length: 120 minutes give 12, so 14:11:59 is
// open and 14:12:00 is locked. An unlock is tied to a task id, so one held for "other" does
// nothing for "t".
TEST(InspectorLock, ARunningTaskLocksAtATenthAndTheToolbarUnlockLiftsIt)
{
    const data::TaskBlock t = running();
    struct Case {
        DateTime now;
        bool reading;
        std::optional<QString> unlocked;
        bool locked;
    } cases[] = {
        {at(14, 11, 59), false, {}, false},
        {at(14, 12, 0), false, {}, true},
        {at(14, 12, 0), false, s("t"), false},
        {at(14, 12, 0), false, s("other"), true},
        {at(14, 5), true, s("t"), true}, // reading stays whatever the unlock says
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInspectorLocked(t, c.now, c.reading, c.unlocked), c.locked) << c.now.toIso8601().toStdString();
    // The two flags after the kind stand for the offers "Edit" and "Do it again", in that order. A
    // running task gets neither, because its message already points to the toolbar.
    EXPECT_EQ(lockedBanner(t, at(14, 12), false), (BannerChoice{BannerKind::running, false, false}));
    EXPECT_EQ(bannerMessage(BannerKind::running),
              s("Locked while this task runs. Tap Edit on the toolbar to make changes."));
}

TEST(InspectorLock, ADayPastItsEndStaysClosedEvenUnlockedAndACompletedTaskReadsAsLocked)
{
    const data::TaskBlock t = running();
    const DateTime dayLater = at(16, 0, 0, 11);
    // The end is 16:00 on the 10th, so the task closes at 16:00:00 on the 11th, boundary included.
    // From then on the matching unlock no longer counts, while one second earlier it still lifts
    // the lock.
    EXPECT_TRUE(isInspectorLocked(t, dayLater, false, s("t")));
    EXPECT_FALSE(isInspectorLocked(t, at(15, 59, 59, 11), false, s("t")));
    EXPECT_EQ(lockedBanner(t, dayLater, false), (BannerChoice{BannerKind::closed, false, true}));
    EXPECT_EQ(bannerMessage(BannerKind::closed), s("Closed — a day past its end with nothing done."));
    // Completed, read or not: done rather than running, "Do it again", no "Edit".
    const data::TaskBlock done = completedAt(at(15));
    EXPECT_EQ(lockedBanner(done, at(15, 30), true), (BannerChoice{BannerKind::completed, false, true}));
    // At 14:30 the clock is before the recorded completion at 15:00 and inside the planned time,
    // past the 14:12 lock. The state decides here, so the banner is still the completed one.
    EXPECT_EQ(lockedBanner(done, at(14, 30), false), (BannerChoice{BannerKind::completed, false, true}));
    EXPECT_EQ(bannerMessage(BannerKind::completed), s("Completed. Tap Edit on the toolbar to make changes."));
    // Reading an open task offers "Edit" only.
    EXPECT_EQ(lockedBanner(t, at(14, 1), true), (BannerChoice{BannerKind::reading, true, false}));
}

// Completion at 10:00 plus a 30 minute delay seals the task from 10:30:00 on, boundary included.
// The last argument says whether it was opened in this run, and that alone lifts the seal at the
// same moment.
TEST(InspectorSeal, SealedFromCompletionPlusTheDelayUntilOpenedInThisRun)
{
    data::TaskBlock t = completedAt(at(10));
    t.sealCodeHash = s("abc");
    t.sealDelayMinutes = 30;
    EXPECT_FALSE(showsSealed(t, at(10, 29, 59), false));
    EXPECT_TRUE(showsSealed(t, at(10, 30, 0), false));
    EXPECT_FALSE(showsSealed(t, at(10, 30, 0), true));
    // Its completion time unreadable: it stays sealed.
    t.historyJson = s("not json");
    // Nine o'clock is earlier than the completion used above, so a clock comparison could not give
    // true here. With no readable time there is nothing to wait for, and the task counts as sealed
    // at once.
    EXPECT_TRUE(showsSealed(t, at(9), false));
    t.sealCodeHash.reset();
    // The history is still unreadable at this point. Without a code hash there is no seal at all,
    // so that fallback must not be reached.
    EXPECT_FALSE(showsSealed(t, at(11), false));
}

// Pages 2, 3 (under 2) and 4.
QList<models::BlockPage> nestedPages()
{
    // Page numbers are the list index plus 2, because page 1 is the task itself and has no entry
    // here. Parents are linked by id, not by number, so the links survive renumbering.
    QList<models::BlockPage> pages(3);
    pages[0].id = s("p2");
    pages[0].title = s("Two");
    pages[1].id = s("p3");
    pages[1].title = s("Three");
    pages[1].parentId = s("p2");
    pages[2].id = s("p4");
    pages[2].title = s("Four");
    return pages;
}

TEST(InspectorPages, OrderOutlineAndMovesFollowTheTree)
{
    const auto pages = nestedPages();
    EXPECT_EQ(pageOrder(pages), (QList<int>{1, 2, 3, 4}));
    // Stepping stops at both ends and does not wrap: nothing comes before page 1 or after page 4.
    EXPECT_EQ(neighbourPage(pageOrder(pages), 1, -1), std::nullopt);
    EXPECT_EQ(neighbourPage(pageOrder(pages), 3, +1), 4);
    EXPECT_EQ(neighbourPage(pageOrder(pages), 4, +1), std::nullopt);
    using K = OutlineEntry::Kind;
    // Builds the outline as seen from page m and keeps just the two move entries with their
    // enabled state, so the checks below don't depend on the other entries around them.
    const auto moves = [&](int m, bool locked) {
        QList<std::pair<K, bool>> out;
        for (const OutlineEntry& e : outlineEntries(s("Plan"), pages, m, locked))
            if (e.kind == K::indent || e.kind == K::outdent)
                out.append({e.kind, e.enabled});
        return out;
    };
    // "Move out one level" on 3 only; nesting 4 goes under 2.
    EXPECT_EQ(moves(2, false), (QList<std::pair<K, bool>>{{K::indent, false}, {K::outdent, false}}));
    // Page 3 is the first child of 2, so it has no earlier sibling to nest under, but it does have
    // a level to leave. Page 4 is the reverse: 2 is its earlier sibling, and it already stands at
    // the top level.
    EXPECT_EQ(moves(3, false), (QList<std::pair<K, bool>>{{K::indent, false}, {K::outdent, true}}));
    EXPECT_EQ(moves(4, false), (QList<std::pair<K, bool>>{{K::indent, true}, {K::outdent, false}}));
    // Index 5 lies past the four page entries. The page it carries is the new parent, which is 2
    // and not 3: page 3 comes right before 4 in reading order but sits one level deeper.
    EXPECT_EQ(outlineEntries(s("Plan"), pages, 4, false).at(5).page, 2);
    // Locked: the page entries stay, the moves go.
    const auto locked = outlineEntries(s(" "), pages, 3, true);
    // The size is asserted, not just expected, because the lines below index into the list and
    // at() aborts when out of range. The blank title given above is why the first label falls back
    // to "Overview".
    ASSERT_EQ(locked.size(), 4);
    EXPECT_EQ(locked.first().label, s("Overview"));
    EXPECT_EQ(locked.at(2).depth, 2);
    EXPECT_TRUE(locked.at(2).current);
    EXPECT_TRUE(moves(3, true).isEmpty());
    // The last crumb is the page being shown, so it has no number to go to. The ones before it
    // carry theirs, starting with the task as page 1.
    EXPECT_EQ(breadcrumb(s("Plan"), pages, 3),
              (QList<Crumb>{{s("Plan"), 1}, {s("Two"), 2}, {s("Three"), std::nullopt}}));
}

TEST(InspectorPages, TheShownPageFollowsItsIdAndWritesFindItsCurrentNumber)
{
    auto pages = nestedPages();
    // The id wins over the remembered number. After the removal the number passed is still 4, but
    // "p4" has moved to list index 1, so the answer becomes 3.
    EXPECT_EQ(shownPage(pages, 4, s("p4")), 4);
    pages.removeAt(0); // page 2 deleted elsewhere: "p4" is now page 3
    EXPECT_EQ(shownPage(pages, 4, s("p4")), 3);
    EXPECT_EQ(pageNumberOf(pages, s("p4")), 3);
    // An id that is gone gives no number at all, so a write can tell a deleted page from page 1,
    // which is what an empty id means.
    EXPECT_EQ(pageNumberOf(pages, s("p2")), std::nullopt);
    EXPECT_EQ(pageNumberOf(pages, QString()), 1);
    // With the id gone the remembered number is used, clamped to what exists: two entries are
    // left, so the last page is 3 and 9 becomes 3. Without an id, -2 is clamped up to 1.
    EXPECT_EQ(shownPage(pages, 9, s("gone")), 3);
    EXPECT_EQ(shownPage(pages, -2, std::nullopt), 1);
    EXPECT_EQ(pageAfterDelete(2, 0), 1);
    EXPECT_EQ(pageAfterDelete(4, 2), 3);
}

TEST(InspectorPages, TheDeleteQuestionCountsTheNestedPages)
{
    // The argument counts the whole branch, the page itself included. The text therefore names one
    // fewer, 2 nested pages out of 3, while the button names the full 3.
    EXPECT_EQ(deletePageText(3),
              s("It has 2 pages nested under it, and they go too. One undo brings the whole branch back."));
    EXPECT_EQ(deletePageYes(3), s("Delete 3 pages"));
    EXPECT_EQ(deletePageText(2),
              s("It has 1 page nested under it, and they go too. One undo brings the whole branch back."));
    EXPECT_EQ(deletePageYes(2), s("Delete 2 pages"));
}

TEST(InspectorHeader, WidthsIconsAndTags)
{
    EXPECT_TRUE(headerIsColumn(599));
    EXPECT_FALSE(headerIsColumn(600));
    // Icons are trimmed and cut to three visible characters. The font shrinks with the count: 17
    // for one or none, 14 for two, 12 for three.
    struct Case {
        QString in, icon;
        int size;
    } cases[] = {
        {s("  AB"), s("AB"), 14},
        {s("A"), s("A"), 17},
        {s("ABCD"), s("ABC"), 12},
        {s("🙂🙂🙂🙂"), s("🙂🙂🙂"), 12},
        // One family emoji is one character of several code points.
        {s("👨‍👩‍👧 "), s("👨‍👩‍👧"), 17},
        {s("   "), QString(), 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampIcon(c.in), c.icon) << c.in.toStdString();
        EXPECT_EQ(iconFontSize(c.icon), c.size) << c.in.toStdString();
    }
    // Editing is judged without cutting: a fourth character makes the edit not fit, where
    // clampIcon would quietly drop it.
    EXPECT_FALSE(iconEditFits(s("🙂🙂🙂🙂")));
    EXPECT_TRUE(iconEditFits(s("🙂🙂🙂")));
}

TEST(InspectorHeader, AFlagIsOneCharacterWhateverStandsBeforeIt)
{
    // A flag is a pair of regional indicator code points, so characters must be counted by pairing
    // them up. In the third case an emoji and three flags make 4, and clamping to three drops the
    // last flag whole. The skin tone case counts the thumb and its modifier as one.
    struct Case {
        QString in, icon;
        int count;
    } cases[] = {
        {s("🇺🇸"), s("🇺🇸"), 1},
        // After an emoji Qt's own finder splits the flag in two.
        {s("🙂🇺🇸"), s("🙂🇺🇸"), 2},
        {s("🙂🇺🇸🇫🇷🇩🇪"), s("🙂🇺🇸🇫🇷"), 4},
        {s("🇯🇵🇯🇵🇯🇵🇯🇵"), s("🇯🇵🇯🇵🇯🇵"), 4},
        {s("A🇺🇸B"), s("A🇺🇸B"), 3},
        // A lone half stays a character of its own.
        {s("🙂🇺🇸🇫"), s("🙂🇺🇸🇫"), 3},
        {s("👍🏽🇺🇸"), s("👍🏽🇺🇸"), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphemeCount(c.in), c.count) << c.in.toStdString();
        EXPECT_EQ(clampIcon(c.in), c.icon) << c.in.toStdString();
    }
    EXPECT_EQ(iconFontSize(s("🙂🇺🇸")), 14);
    EXPECT_TRUE(iconEditFits(s("🙂🇺🇸🇫🇷")));
    EXPECT_FALSE(iconEditFits(s("🙂🇺🇸🇫🇷🇩🇪")));
    // Input is split at commas, lowercased and joined with single hyphens, so the double space and
    // the underscore both become one hyphen. Punctuation and empty parts drop out. The result is
    // sorted, which puts "q3-plan" first though it was typed last.
    EXPECT_EQ(models::TaskTag::parseInput(s("Read  Later, reading_list,  ,Q3 Plan!")),
              (QStringList{s("q3-plan"), s("read-later"), s("reading-list")}));
}

TEST(InspectorExport, FileSafeNamesAndNotices)
{
    // Each forbidden or control character becomes its own hyphen, without merging: "<|>" gives
    // three. Outer spaces are trimmed, inner ones stay.
    struct Case {
        QString in, out;
    } cases[] = {
        {s("Q3: plan / review?"), s("Q3- plan - review-")},
        {s("a\nb"), s("a-b")},
        {s("a/b:c"), s("a-b-c")},
        {s("x\u0007y\u007f"), s("x-y-")},
        {s(" <|> "), s("---")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchange::fileSafe(c.in), c.out) << c.in.toStdString();
    // An emoji across the 60th unit is left out whole.
    const QString long59 = QString(59, u'a') + s("🙂") + s("b");
    // The emoji takes two UTF-16 units, the 60th and 61st. A plain cut at 60 would leave half a
    // surrogate pair, so the name ends at 59 units instead.
    EXPECT_EQ(exchange::fileSafe(long59), QString(59, u'a'));
    EXPECT_EQ(exchange::fileSafe(QString(70, u'z')).size(), 60);
    EXPECT_EQ(pdfBaseName(s("   "), s("tavrin-task")), s("tavrin-task"));
    EXPECT_EQ(pdfBaseName(s(" a/b:c "), s("tavrin-task")), s("a-b-c"));

    EXPECT_EQ(pdfSavedNotice(s("/tmp/x.pdf"), {}, false), s("Saved to /tmp/x.pdf"));
    EXPECT_EQ(pdfNoticeMs({}), 4000);
    // Nine missing characters are more than the notice spells out: it lists the first six and
    // counts the other 3. The longer text also stays up twice as long, 8000 ms instead of 4000.
    const QStringList nine{s("あ"), s("い"), s("う"), s("え"), s("お"), s("か"), s("き"), s("く"), s("け")};
    EXPECT_EQ(pdfSavedNotice(s("/tmp/x.pdf"), nine, false),
              s("Saved to /tmp/x.pdf — but the PDF font has no glyph for あ い う え お か and 3 more, so that text "
                "is blank in the file. Export as Markdown to keep it."));
    EXPECT_EQ(pdfNoticeMs(nine), 8000);
    EXPECT_EQ(pdfSavedNotice(s("/f.pdf"), {}, true), s("Saved to /f.pdf — send this file to have it filled in and signed"));
    // For a form to be filled in, the warning takes the place of the "send this file" hint, and
    // the Markdown advice is left out. Seven missing characters show six and "1 more".
    EXPECT_EQ(pdfSavedNotice(s("/f.pdf"), nine.mid(0, 7), true),
              s("Saved to /f.pdf — but the PDF font has no glyph for あ い う え お か and 1 more, so that text will be "
                "blank for whoever fills it in."));
}

TEST(InspectorReading, WhatThePageShowsAndWhatATickWrites)
{
    const models::PageLayout full;
    // Blank strings count as empty, so spaces in the title and the notes leave nothing to read.
    // Below, an icon without a title is already enough for a title row.
    EXPECT_TRUE(readingContent(QString(), s("   "), true, full, s("    "), {}).isEmpty());
    const ReadingContent titled = readingContent(s("🙂"), QString(), true, full, s("  notes "), {});
    EXPECT_TRUE(titled.titleRow);
    EXPECT_EQ(titled.text, s("notes"));
    // Not on an additional page.
    EXPECT_FALSE(readingContent(s("🙂"), s("T"), false, full, {}, {}).titleRow);

    QList<models::ChecklistItem> items(4);
    items[0].id = s("a");
    items[1].id = s("b");
    items[2].id = s("c");
    items[2].parentId = s("a");
    items[3].id = s("d");
    items[3].parentId = s("missing");
    const ReadingContent rows = readingContent({}, {}, true, full, {}, items);
    QStringList order;
    for (const auto& r : rows.rows)
        order << r.item.id + (r.nested ? s(">") : QString());
    // Rows follow the tree and not the stored order: "c" is stored after "b" but is read right
    // under its parent "a". "d" names a parent that isn't in the list and gets no row.
    EXPECT_EQ(order, (QStringList{s("a"), s("c>"), s("b")}));
    // The tick works on the full stored list, not on the rows shown, so the result keeps the
    // stored order and "c" is still at index 2. Its parent link stays, and ticking a child leaves
    // the parent "a" unticked.
    const auto ticked = toggledChecklist(items, s("c"));
    EXPECT_TRUE(ticked.at(2).done);
    EXPECT_EQ(ticked.at(2).parentId, s("a"));
    EXPECT_FALSE(ticked.at(0).done);
    // The layout hides the checklist: nothing to read.
    EXPECT_TRUE(readingContent({}, {}, true, full.toggle(models::PageSection::checklist), {}, items).isEmpty());
}

TEST(InspectorColumn, PlacesFollowTheLayoutAndKeyOnThePage)
{
    using IS = InspectorSection;
    data::TaskBlock t = running();
    const auto sections = [](const QList<SectionSlot>& places) {
        QList<IS> out;
        for (const auto& p : places)
            out << p.section;
        return out;
    };
    models::PageLayout all;
    for (models::PageSection section : models::PageSectionX::all())
        all.hidden.append(section);
    // Everything hidden still leaves the block list, the stack row and the history.
    EXPECT_EQ(sections(sectionSlots(t, true, all, {})), (QList<IS>{IS::pageBlocks, IS::taskStack, IS::history}));
    // On an additional page the stack row goes as well, since it belongs to the task's first page.
    EXPECT_EQ(sections(sectionSlots(t, false, all, s("p2"))), (QList<IS>{IS::pageBlocks, IS::history}));
    // The recurrence section depends on the task having a recurrence id. It appears even though
    // the layout still hides every section.
    t.recurrenceId = s("r");
    EXPECT_TRUE(sections(sectionSlots(t, true, all, {})).contains(IS::recurrence));
    // A placed checklist is built where its block sits.
    models::PageLayout placed;
    models::PageBlock block;
    block.kind = models::PageBlockKind::pageChecklist;
    placed.blocks.append(block);
    EXPECT_FALSE(sections(sectionSlots(t, false, placed, s("p2"))).contains(IS::checklist));
    const auto keys = sectionSlots(t, false, models::PageLayout{}, s("p9"));
    // The key is made of the section, the task id and the page id, so moving to another page of
    // the same task gives the section a different key.
    EXPECT_EQ(keys.first().key, s("desc-t-p9"));
}

} // namespace
} // namespace tavrin::widgets::inspector
