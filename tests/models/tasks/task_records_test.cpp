/*
 * Checks the enum vocabularies and JSON codecs for the records of a task, along with recipe steps
 * and the names, sizes and previews of stored files. Codec tests mostly fix the exact text
 * written, then decode it and expect the starting values, so a change to the stored form shows
 * even if writer and reader change together. They also fix how bad input is met: checklists,
 * history, segments and attachments raise FormatError, while comments and recipe steps drop what
 * they cannot read. The tests do not depend on one another's order.
 */
#include "models/tasks/recipe_step.h"
#include "models/tasks/stored_file.h"
#include "models/tasks/task_records.h"

#include "platform/base/errors.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ostream>

// Readable failure output; internal so that other test files may have their own.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;

namespace {

// Reads the literal as UTF-8, so that accents, dashes and emoji in expected texts arrive as the
// characters they show.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Builds a time in the zone of the running process. Such times are written without a zone mark,
// while those from DateTime::utc end in Z.
DateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0, int us = 0)
{
    return DateTime::local(y, mo, d, h, mi, s, ms, us);
}

} // namespace

// ---- vocabularies ----------------------------------------------------------

TEST(TaskVocabularies, NamesReadBackExactlyAndFallBack)
{
    for (BlockState s : {BlockState::upcoming, BlockState::active, BlockState::completed, BlockState::missed,
                         BlockState::partial, BlockState::cancelled})
        EXPECT_EQ(BlockStateX::fromName(toName(s)), s) << toName(s).toStdString();
    for (TaskPriority p :
         {TaskPriority::none, TaskPriority::low, TaskPriority::medium, TaskPriority::high, TaskPriority::anyhow})
        EXPECT_EQ(TaskPriorityX::fromName(toName(p)), p);
    // Walks the types by number, which relies on their running from 0 without gaps and on
    // resurfaced being the last. A type added after it would not be tested until this bound is
    // moved.
    for (int i = 0; i <= int(HistoryEventType::resurfaced); ++i) {
        const auto t = HistoryEventType(i);
        EXPECT_EQ(HistoryEventTypeX::fromName(toName(t)), t) << i;
    }
    // The loops above would pass with any spelling that reads back, so a few names are spelled
    // out; stored rows depend on them.
    EXPECT_EQ(toName(HistoryEventType::ratingSet), q("ratingSet"));
    EXPECT_EQ(toName(ClearAttachmentsPolicy::after24h), q("after24h"));

    // Names compare exactly: case matters, and unknown names take the fallback.
    EXPECT_EQ(BlockStateX::fromName(q("Completed")), BlockState::upcoming);
    EXPECT_EQ(BlockStateX::fromName(std::optional<QString>()), BlockState::upcoming);
    // fromName and tryFromName differ just in what an unknown name gives: the fallback value or
    // nullopt. Code that must notice unknown names needs the second.
    EXPECT_EQ(TaskPriorityX::fromName(q("urgent")), TaskPriority::none);
    EXPECT_EQ(TaskPriorityX::tryFromName(q("urgent")), std::nullopt);
    EXPECT_EQ(TaskEffortX::parse(q("HIGH")), TaskEffort::none);
    EXPECT_EQ(TaskEffortX::parse(q("high")), TaskEffort::high);
    EXPECT_EQ(TaskEffortX::parse(std::optional<QString>()), TaskEffort::none);
    // An unknown event type is read as created, so the event itself is kept.
    EXPECT_EQ(HistoryEventTypeX::fromName(q("exploded")), HistoryEventType::created);
    EXPECT_EQ(ClearAttachmentsPolicyX::fromName(q("Weekly")), ClearAttachmentsPolicy::never);
    EXPECT_EQ(ClearAttachmentsPolicyX::fromName(q("weekly")), ClearAttachmentsPolicy::weekly);
    EXPECT_EQ(ClearAttachmentsPolicyX::fromName(std::optional<QString>()), ClearAttachmentsPolicy::never);
    // Recipe step kinds have no fallback: an unknown kind is nullopt, which lets decodeSteps drop
    // the step instead of running a different one.
    EXPECT_EQ(RecipeStepKindX::parse(q("addtag")), std::nullopt);
    EXPECT_EQ(RecipeStepKindX::parse(q("clearAttachments")), RecipeStepKind::clearAttachments);
}

TEST(TaskVocabularies, LabelsAndDebugText)
{
    // Labels are the wording shown to people and are separate from the stored names, so they can
    // read "No priority" where the name is "none".
    const QStringList states{BlockStateX::label(BlockState::upcoming), BlockStateX::label(BlockState::active),
                             BlockStateX::label(BlockState::completed), BlockStateX::label(BlockState::missed),
                             BlockStateX::label(BlockState::partial), BlockStateX::label(BlockState::cancelled)};
    EXPECT_EQ(states, (QStringList{"Upcoming", "Active", "Completed", "Missed", "Partial", "Cancelled"}));
    EXPECT_EQ(TaskPriorityX::label(TaskPriority::none), q("No priority"));
    EXPECT_EQ(TaskPriorityX::label(TaskPriority::medium), q("Medium priority"));
    EXPECT_EQ(TaskPriorityX::label(TaskPriority::anyhow), q("Anyhow — no matter what"));

    // The debug form is the type name, a dot and the stored name.
    EXPECT_EQ(toDebugText(RecipeStepKind::addTag), q("RecipeStepKind.addTag"));
    EXPECT_EQ(toDebugText(HistoryEventType::colorChanged), q("HistoryEventType.colorChanged"));
    EXPECT_EQ(toDebugText(PreviewKind::pdfText), q("PreviewKind.pdfText"));
    EXPECT_EQ(toDebugText(TaskFlexHeroKind::done), q("TaskFlexHeroKind.done"));
}

TEST(TaskVocabularies, GraceDurationPerPriority)
{
    const Duration twoHours = Duration::fromHours(2);
    EXPECT_EQ(TaskPriorityX::graceDuration(TaskPriority::none, twoHours), Duration::zero());
    EXPECT_EQ(TaskPriorityX::graceDuration(TaskPriority::low, twoHours), Duration::zero());
    // A fifth of 120 minutes is 24 and half is 60. Anyhow gives 24 hours whatever the length,
    // shown below with a ten-minute task.
    EXPECT_EQ(TaskPriorityX::graceDuration(TaskPriority::medium, twoHours), Duration::fromMinutes(24));
    EXPECT_EQ(TaskPriorityX::graceDuration(TaskPriority::high, twoHours), Duration::fromHours(1));
    EXPECT_EQ(TaskPriorityX::graceDuration(TaskPriority::anyhow, Duration::fromMinutes(10)), Duration::fromHours(24));
    // Rounded to the nearest microsecond: 0.5 × 3 µs is 1.5 µs, rounded up.
    EXPECT_EQ(TaskPriorityX::graceDuration(TaskPriority::high, Duration::fromMicroseconds(3)),
              Duration::fromMicroseconds(2));
}

// ---- checklist -------------------------------------------------------------

TEST(ChecklistCodec, CanonicalItemsRoundTrip)
{
    // The four items differ in the optional fields they carry, in characters that need escaping or
    // lie outside ASCII, and in local against UTC times.
    const QList<ChecklistItem> items{
        {"a", "", false, TaskEffort::none, std::nullopt, std::nullopt},
        {"b", q("Buy milk \"2%\" — ünïcode 😀"), true, TaskEffort::high, std::nullopt, local(2024, 5, 1, 9, 30)},
        {"c", "child", false, TaskEffort::low, QString("b"), local(2024, 5, 1, 9, 30, 0, 123, 456)},
        {"d", "utc", false, TaskEffort::medium, std::nullopt, DateTime::utc(2024, 1, 2, 3, 4, 5, 6)},
    };
    const QString text = encodeChecklist(items);
    // Text and done are written even at their defaults, whereas effort none, an absent parent and
    // an absent target leave no key at all. Times carry three decimals, or six when there are
    // microseconds beyond the millisecond, as in .123456; the Z appears for UTC alone. Non-ASCII
    // characters are written as they are, not as escapes.
    EXPECT_EQ(text,
              q(R"([{"id":"a","text":"","done":false},)"
                R"({"id":"b","text":"Buy milk \"2%\" — ünïcode 😀","done":true,"effort":"high","targetAt":"2024-05-01T09:30:00.000"},)"
                R"({"id":"c","text":"child","done":false,"effort":"low","parentId":"b","targetAt":"2024-05-01T09:30:00.123456"},)"
                R"({"id":"d","text":"utc","done":false,"effort":"medium","targetAt":"2024-01-02T03:04:05.006Z"}])"));
    EXPECT_EQ(decodeChecklist(text), items);
    EXPECT_EQ(encodeChecklist({}), q("[]"));
    EXPECT_TRUE(decodeChecklist(q("[]")).isEmpty());
    EXPECT_TRUE(decodeChecklist(q(" [ ] ")).isEmpty());
}

TEST(ChecklistCodec, LocalTimesRoundTripByteForByteInAnotherZone)
{
    // Local times are stored without an offset, so the zone in force must not change the clock
    // reading on the way in or out.
    test::ScopedTimeZone berlin("Europe/Berlin");
    // Inside the autumn repeat hour and in summer time.
    const QString text = q(R"([{"id":"x","text":"","done":false,"targetAt":"2024-05-01T09:30:00.123456"},)"
                           R"({"id":"y","text":"","done":false,"targetAt":"2024-03-31T12:00:00.000"}])");
    // Compares text with text, so a shifted hour or an added offset in either direction would
    // show. In Berlin both times fall in summer time, the second on the very day in 2024 when the
    // clocks go forward.
    EXPECT_EQ(encodeChecklist(decodeChecklist(text)), text);
    EXPECT_EQ(decodeChecklist(text)[0].targetAt, local(2024, 5, 1, 9, 30, 0, 123, 456));
}

TEST(ChecklistCodec, MissingAndNullValuesTakeTheirDefaults)
{
    // The id is the one key an item cannot do without.
    const ChecklistItem bare = decodeChecklist(q(R"([{"id":"only"}])")).at(0);
    EXPECT_EQ(bare, (ChecklistItem{"only", "", false, TaskEffort::none, std::nullopt, std::nullopt}));
    EXPECT_EQ(encodeChecklist({bare}), q(R"([{"id":"only","text":"","done":false}])"));

    // A null counts the same as a missing key for everything but the id.
    const ChecklistItem nulls = ChecklistItem::fromJson(
        json::parse(R"({"id":"n","text":null,"done":null,"effort":null,"parentId":null,"targetAt":null})"));
    EXPECT_EQ(nulls, (ChecklistItem{"n", "", false, TaskEffort::none, std::nullopt, std::nullopt}));

    // Unknown effort names and unreadable target times are dropped, not errors.
    const QList<ChecklistItem> lenient = decodeChecklist(
        q(R"([{"id":"a","effort":"HIGH"},{"id":"b","targetAt":"soon"},{"id":"c","targetAt":5},)"
          R"({"id":"d","targetAt":"2024-05-01"},{"id":"e","targetAt":"2024-05-01T10:00:00+02:00"},{"id":"","text":"x"}])"));
    EXPECT_EQ(lenient[0].effort, TaskEffort::none);
    // The name that was not understood is not kept: writing the item again leaves out the effort,
    // as it does for none.
    EXPECT_EQ(encodeChecklist({lenient[0]}), q(R"([{"id":"a","text":"","done":false}])"));
    EXPECT_EQ(lenient[1].targetAt, std::nullopt);
    EXPECT_EQ(lenient[2].targetAt, std::nullopt);
    // A date without a time means midnight in the local zone.
    EXPECT_EQ(lenient[3].targetAt, local(2024, 5, 1));
    // A time with an offset is turned into UTC: 10:00 at +02:00 is 08:00. It is then written with
    // a Z, so the original offset does not survive a save.
    EXPECT_EQ(lenient[4].targetAt, DateTime::utc(2024, 5, 1, 8));
    EXPECT_EQ(lenient[4].toJson()["targetAt"], "2024-05-01T08:00:00.000Z");
    EXPECT_EQ(lenient[5].id, q("")); // an empty text is still a text id
}

TEST(ChecklistCodec, MalformedTextRaisesFormatError)
{
    // A value of the wrong kind raises for id, text, done, effort and parentId, and one bad
    // element fails the whole list. Compare the lenient cases above: effort "HIGH" is text and
    // merely unknown, so it reads as none, while effort 3 is an error. The target time is the
    // exception and reads a number as absent.
    const char* cases[] = {
        "",                                   // the empty text is not JSON
        "not json",
        "[{\"id\":\"a\"}",                    // cut short
        "{\"id\":\"a\"}",                     // an object, not a list
        "null",
        "[\"a\"]",                            // an element that is no object
        "[{}]",                               // no id
        "[{\"id\":null}]",
        "[{\"id\":7}]",
        "[{\"id\":\"a\",\"text\":1e300}]",
        "[{\"id\":\"a\",\"done\":\"yes\"}]",
        "[{\"id\":\"a\",\"done\":1}]",
        "[{\"id\":\"a\",\"effort\":3}]",
        "[{\"id\":\"a\",\"parentId\":7}]",
        "[{\"id\":\"a\",\"parentId\":[\"b\"]}]",
    };
    for (const char* text : cases)
        EXPECT_THROW(decodeChecklist(q(text)), FormatError) << text;
}

TEST(ChecklistItemEdits, CopyWithKeepsIdentityAndClearsOnRequest)
{
    const ChecklistItem item{"i", "text", false, TaskEffort::low, QString("p"), local(2024, 5, 1, 9)};

    EXPECT_EQ(item.copyWith({}), item);
    // Fields left unset in the argument mean "keep", so text, parent and target carry over from
    // the item.
    const ChecklistItem done = item.copyWith({.done = true, .effort = TaskEffort::high});
    EXPECT_EQ(done, (ChecklistItem{"i", "text", true, TaskEffort::high, QString("p"), local(2024, 5, 1, 9)}));

    EXPECT_EQ(item.copyWith({.parentId = QString("q")}).parentId, QString("q"));
    // Because an unset field means "keep", removing a parent or target needs a flag of its own.
    // The flag wins when a new value is given along with it.
    EXPECT_EQ(item.copyWith({.parentId = QString("q"), .clearParent = true}).parentId, std::nullopt);
    EXPECT_EQ(item.copyWith({.targetAt = local(2025, 1, 1), .clearTarget = true}).targetAt, std::nullopt);
    // The two flags are independent: clearing the target leaves the parent alone.
    EXPECT_EQ(item.copyWith({.clearTarget = true}).parentId, QString("p"));
}

TEST(ChecklistItemEdits, NormalizeRestoresOneLevelOfNesting)
{
    auto item = [](const char* id, std::optional<QString> parent = std::nullopt) {
        return ChecklistItem{id, QString("t") + id, false, TaskEffort::medium, parent, local(2024, 1, 1)};
    };
    // Writes a list as a short text, "c<p" for c under p, so that order and nesting can be
    // compared in one string.
    auto shape = [](const QList<ChecklistItem>& items) {
        QStringList out;
        for (const auto& i : items)
            out << (i.parentId ? i.id + "<" + *i.parentId : i.id);
        return out.join(' ');
    };

    // Child before its parent, a grandchild and an orphan.
    const QList<ChecklistItem> repaired =
        ChecklistItem::normalize({item("c", "p"), item("p"), item("g", "c"), item("o", "x")});
    // c moves behind its parent p. g hung under c, which is a child itself, so g becomes
    // top-level, and so does o, whose parent x is not in the list. No item is lost.
    EXPECT_EQ(shape(repaired), q("p c<p g o"));
    // Repair keeps every other field.
    EXPECT_EQ(repaired[2], item("g").copyWith({.clearParent = true}));
    EXPECT_EQ(repaired[2].effort, TaskEffort::medium);

    // An item that names itself as parent would never be reached from any top-level item; it is
    // made top-level instead.
    EXPECT_EQ(shape(ChecklistItem::normalize({item("s", QString("s"))})), q("s"));
    // a2 stands last in the input but moves up behind a1: children follow their parent directly
    // and keep their order among themselves.
    EXPECT_EQ(shape(ChecklistItem::normalize({item("a"), item("a1", "a"), item("b"), item("b1", "b"),
                                              item("a2", "a")})),
              q("a a1<a a2<a b b1<b"));
    // Two top-level items with one id: the children follow the first only and
    // nothing is duplicated.
    EXPECT_EQ(shape(ChecklistItem::normalize({item("d"), item("d"), item("k", "d")})), q("d k<d d"));
    EXPECT_TRUE(ChecklistItem::normalize({}).isEmpty());

    const QList<ChecklistItem> list{item("a"), item("a1", "a"), item("b"), item("a2", "a")};
    // Children are found by their parentId wherever they stand, so the b between them does not
    // matter, and list order is kept.
    EXPECT_EQ(shape(ChecklistItem::childrenOf(list, "a")), q("a1<a a2<a"));
    EXPECT_TRUE(ChecklistItem::childrenOf(list, "b").isEmpty());
}

// ---- history and worked segments -------------------------------------------

TEST(HistoryCodec, RoundTripsAndReadsTolerantFields)
{
    const QList<HistoryEvent> events{
        {local(2024, 5, 1, 9, 30), HistoryEventType::created, ""},
        {local(2024, 5, 1, 9, 30, 0, 123, 456), HistoryEventType::ratingSet, q("4 ★")},
        {DateTime::utc(2024, 5, 2), HistoryEventType::resurfaced, "back"},
    };
    const QString text = encodeHistory(events);
    // An empty detail is still written as a key, unlike the optional fields of a checklist item.
    EXPECT_EQ(text, q(R"([{"timestamp":"2024-05-01T09:30:00.000","type":"created","detail":""},)"
                      R"({"timestamp":"2024-05-01T09:30:00.123456","type":"ratingSet","detail":"4 ★"},)"
                      R"({"timestamp":"2024-05-02T00:00:00.000Z","type":"resurfaced","detail":"back"}])"));
    EXPECT_EQ(decodeHistory(text), events);
    EXPECT_EQ(encodeHistory({}), q("[]"));

    // The timestamp is the strict part of an event. A type that is unknown, missing or even a
    // number reads as created, and a missing or null detail as the empty text.
    const QList<HistoryEvent> lenient = decodeHistory(
        q(R"([{"timestamp":"2024-05-01T09:30:00.000","type":"exploded"},)"
          R"({"timestamp":"2024-05-01T09:30:00.000","type":5,"detail":null},)"
          R"({"timestamp":"2024-05-01T09:30:00.000"}])"));
    for (const HistoryEvent& e : lenient) {
        EXPECT_EQ(e.type, HistoryEventType::created);
        EXPECT_EQ(e.detail, q(""));
    }
}

TEST(HistoryCodec, StrictFieldsRaise)
{
    // An event without a readable time has no place in the history, so it fails the whole column.
    // A number is not accepted as a time, and neither is a well-formed date beyond the supported
    // range.
    const char* cases[] = {
        "",
        "{}",
        "[1]",
        "[{\"type\":\"moved\"}]",
        "[{\"timestamp\":null}]",
        "[{\"timestamp\":\"yesterday\"}]",
        "[{\"timestamp\":1714555800}]",
        "[{\"timestamp\":\"+999999-01-01\"}]", // beyond the date-time range
        "[{\"timestamp\":\"2024-05-01T09:30:00.000\",\"detail\":5}]",
    };
    for (const char* text : cases)
        EXPECT_THROW(decodeHistory(q(text)), FormatError) << text;
}

TEST(HistoryCodec, AppendingWritesWhatRecodingWritesAndKeepsStoredEntries)
{
    const HistoryEvent added{local(2024, 5, 3, 8), HistoryEventType::moved, q("09:00 → 10:00")};
    const QList<HistoryEvent> two{{local(2024, 5, 1, 9, 30), HistoryEventType::created, "Created"},
                                  {DateTime::utc(2024, 5, 2), HistoryEventType::completed, ""}};
    // Covers no, one and two stored events, since the separating comma is needed in all but the
    // first case.
    for (const QList<HistoryEvent>& stored : {QList<HistoryEvent>{}, two.mid(0, 1), two})
        EXPECT_EQ(appendHistory(encodeHistory(stored), added), encodeHistory(stored + QList{added})) << stored.size();

    // Encodes a list of one and strips its brackets, which leaves the bare object as it should
    // appear inside a longer list.
    const QString entry = encodeHistory({added}).mid(1).chopped(1);
    // The new entry is spliced into the stored text, and the old entries are not decoded and
    // written again. That is why the space before the closing bracket survives and "exploded" is
    // not rewritten as created. Space after the bracket is dropped, and an empty array with spaces
    // comes out as a compact one.
    const struct {
        const char* stored;
        QString appended;
    } kept[] = {
        {" [ ] ", q("[") + entry + q("]")},
        // Entries another writer laid out, or of a type this one does not
        // know, stay as they were.
        {"[ {\"timestamp\":\"2024-05-01T09:30:00.000\",\"type\":\"exploded\"} ]\n",
         q("[ {\"timestamp\":\"2024-05-01T09:30:00.000\",\"type\":\"exploded\"} ,") + entry + q("]")},
    };
    for (const auto& c : kept)
        EXPECT_EQ(appendHistory(q(c.stored), added), c.appended) << c.stored;

    // Text that is not a complete array is refused, so a damaged column is not made worse by
    // adding to it.
    for (const char* broken : {"", "{broken", "[", "not json"})
        EXPECT_THROW(appendHistory(q(broken), added), FormatError) << broken;
}

TEST(CompletedSegmentCodec, RoundTripsAndRequiresBothEnds)
{
    // The second segment starts in local time and ends in UTC; each end keeps its own form in the
    // text and reads back equal.
    const QList<CompletedSegment> segments{
        {local(2024, 5, 1, 9), local(2024, 5, 1, 9, 45)},
        {local(2024, 5, 1, 10, 0, 0, 0, 1), DateTime::utc(2024, 5, 1, 11)},
    };
    const QString text = encodeCompletedSegments(segments);
    EXPECT_EQ(text, q(R"([{"start":"2024-05-01T09:00:00.000","end":"2024-05-01T09:45:00.000"},)"
                      R"({"start":"2024-05-01T10:00:00.000001","end":"2024-05-01T11:00:00.000Z"}])"));
    EXPECT_EQ(decodeCompletedSegments(text), segments);

    // Both ends are required and strict. A segment with one end has no length, so it raises and is
    // not guessed at.
    for (const char* bad : {"[{\"start\":\"2024-05-01T09:00:00.000\"}]", "[{\"end\":\"2024-05-01T09:00:00.000\"}]",
                            "[{\"start\":\"2024-05-01\",\"end\":true}]", "[[]]", "x"})
        EXPECT_THROW(decodeCompletedSegments(q(bad)), FormatError) << bad;
}

// ---- comments --------------------------------------------------------------

TEST(CommentCodec, RoundTripsWithAndWithoutEditTime)
{
    const QList<TaskComment> comments{
        {"c1", q("  spaced text kept  "), local(2024, 5, 1, 9, 30), std::nullopt},
        {"c2", q("line\nbreak \"quoted\" 😀"), local(2024, 5, 1, 9, 30, 0, 123, 456), local(2024, 5, 2, 8)},
    };
    const QString text = encodeComments(comments);
    // The key for the edit time is present just where the comment has one. Spaces around the text
    // are stored as typed and are not trimmed.
    EXPECT_EQ(text, q(R"([{"id":"c1","text":"  spaced text kept  ","at":"2024-05-01T09:30:00.000"},)"
                      R"({"id":"c2","text":"line\nbreak \"quoted\" 😀","at":"2024-05-01T09:30:00.123456",)"
                      R"("edited":"2024-05-02T08:00:00.000"}])"));
    EXPECT_EQ(decodeComments(text), comments);
    EXPECT_EQ(encodeComments({}), q("[]"));
}

TEST(CommentCodec, UnreadableTextGivesNoComments)
{
    // The text "[1,2,3]" is a proper array, yet it gives the same empty result, because its
    // elements are dropped one by one.
    for (const char* text : {"", "   \n", "not json", "[{\"id\":\"a\"", "{\"id\":\"a\"}", "[1,2,3]", "null", "\"x\""})
        EXPECT_TRUE(decodeComments(q(text)).isEmpty()) << text;
}

// To be kept, an entry needs a non-empty text id, a text with more than whitespace in it, and a
// readable time. The edit time is optional, so an unreadable one costs the edit time and not the
// comment, as keep2 and keep3 show.
TEST(CommentCodec, DropsOnlyTheEntriesThatCannotBeRead)
{
    // Every entry but "keep…" breaks a rule on its own; the good ones stay.
    const QString text = q(R"([)"
                           R"({"id":"keep1","text":"a","at":"2024-05-01T09:00:00.000"},)"
                           R"({"id":"","text":"empty id","at":"2024-05-01T09:00:00.000"},)"
                           R"({"id":7,"text":"numeric id","at":"2024-05-01T09:00:00.000"},)"
                           R"({"id":"blank","text":" \t ","at":"2024-05-01T09:00:00.000"},)"
                           R"({"id":"notext","at":"2024-05-01T09:00:00.000"},)"
                           R"({"id":"noat","text":"x"},)"
                           R"({"id":"badat","text":"x","at":"someday"},)"
                           R"({"id":"numat","text":"x","at":1e300},)"
                           R"("a text",)"
                           R"({"id":"keep2","text":"b","at":"2024-05-01T09:00:00.000","edited":"later"},)"
                           R"({"id":"keep3","text":"c","at":"2024-05-01T09:00:00.000","edited":12345},)"
                           R"({"id":"keep4","text":"d","at":"2024-05-01T09:00:00.000","edited":null}])");
    const QList<TaskComment> comments = decodeComments(text);
    QStringList ids;
    for (const TaskComment& c : comments) {
        ids << c.id;
        EXPECT_EQ(c.edited, std::nullopt) << c.id.toStdString();
    }
    // Checks the order as well as the choice: what remains stays in stored order.
    EXPECT_EQ(ids, (QStringList{"keep1", "keep2", "keep3", "keep4"}));
    // Written back, the kept comments hold only what could be read.
    EXPECT_EQ(encodeComments({comments[2]}), q(R"([{"id":"keep3","text":"c","at":"2024-05-01T09:00:00.000"}])"));
}

// ---- attachments -----------------------------------------------------------

TEST(AttachmentsCodec, ReadsTextsStrictly)
{
    // The second path needs its backslashes escaped in JSON, while its ü is written as it is.
    const QStringList paths{"/home/u/a.png", q("C:\\Users\\ü\\b c.pdf")};
    const QString text = encodeAttachments(paths);
    EXPECT_EQ(text, q(R"(["/home/u/a.png","C:\\Users\\ü\\b c.pdf"])"));
    EXPECT_EQ(decodeAttachments(text), paths);
    EXPECT_TRUE(decodeAttachments("[]").isEmpty());
    // One element that is not text fails the whole list; paths are not dropped silently the way
    // unreadable comments are.
    for (const char* bad : {"", "[1]", "[null]", "[\"a\",{}]", "{\"a\":1}", "[\"a\""})
        EXPECT_THROW(decodeAttachments(q(bad)), FormatError) << bad;
}

// ---- targets ---------------------------------------------------------------

TEST(ChecklistTargetValue, EqualityHashAndText)
{
    const ChecklistTarget a{"task-1", 1};
    EXPECT_EQ(a, (ChecklistTarget{"task-1", 1}));
    EXPECT_NE(a, (ChecklistTarget{"task-1", 2}));
    EXPECT_NE(a, (ChecklistTarget{"task-2", 1}));
    // Equal targets must have equal hashes, or a QSet would look in the wrong bucket and keep
    // both.
    EXPECT_EQ(qHash(a), qHash(ChecklistTarget{"task-1", 1}));
    // Three entries go in and two are equal, so two remain; the differing page number is enough to
    // keep the other apart.
    const QSet<ChecklistTarget> set{a, {"task-1", 1}, {"task-1", 3}};
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ((ChecklistTarget{"abc", 3}).toString(), q("ChecklistTarget(abc, page 3)"));
}

// ---- recipe steps ----------------------------------------------------------

TEST(RecipeSteps, RoundTripAndDescribe)
{
    const QList<RecipeStep> steps{
        {RecipeStepKind::addTag, QString("Deep Work"), std::nullopt},
        {RecipeStepKind::removeTag, QString("errands"), std::nullopt},
        {RecipeStepKind::setPriority, std::nullopt, TaskPriority::anyhow},
        {RecipeStepKind::unschedule, std::nullopt, std::nullopt},
        {RecipeStepKind::clearAttachments, std::nullopt, std::nullopt},
    };
    const QString text = encodeSteps(steps);
    // Each step writes its kind under "k" and adds just the argument it uses, "t" for a tag or "p"
    // for a priority. The tag is stored as typed: "Deep Work" is not turned into its hyphenated
    // form.
    EXPECT_EQ(text, q(R"([{"k":"addTag","t":"Deep Work"},{"k":"removeTag","t":"errands"},)"
                      R"({"k":"setPriority","p":"anyhow"},{"k":"unschedule"},{"k":"clearAttachments"}])"));
    EXPECT_EQ(decodeSteps(text), steps);

    QStringList described;
    for (const RecipeStep& s : steps)
        described << s.describe();
    // The priority appears with its display label, not with the stored name "anyhow".
    EXPECT_EQ(described, (QStringList{"Add #Deep Work", "Remove #errands", q("Set priority to Anyhow — no matter what"),
                                      "Move to the tray", "Clear attachments"}));
}

TEST(RecipeSteps, DecodingDropsWhatDoesNotRead)
{
    // A step that lost its argument has nothing to act on, so an empty tag or an unknown priority
    // removes that step, and the rest of the recipe still loads.
    EXPECT_EQ(decodeSteps(q(R"([{"k":"addTag","t":""},{"k":"setPriority","p":"urgent"},{"k":"unschedule"}])")),
              (QList<RecipeStep>{{RecipeStepKind::unschedule, std::nullopt, std::nullopt}}));
    // Wrong kinds, unknown or missing kinds, and extra keys on plain steps.
    EXPECT_EQ(decodeSteps(q(R"([{"k":"addTag","t":5},{"k":"setPriority","p":2},{"k":"setPriority"},)"
                            R"({"k":"AddTag","t":"x"},{"t":"x"},{"k":1e300},"addTag",null,)"
                            R"({"k":"clearAttachments","t":"ignored","p":"high"}])")),
              (QList<RecipeStep>{{RecipeStepKind::clearAttachments, std::nullopt, std::nullopt}}));
    // Text that is no array gives an empty recipe without an error, as with comments.
    for (const char* text : {"", "not json", "{\"k\":\"unschedule\"}", "42"})
        EXPECT_TRUE(decodeSteps(q(text)).isEmpty()) << text;
    EXPECT_EQ(encodeSteps({}), q("[]"));
}

// ---- stored files and previews ---------------------------------------------

TEST(StoredFiles, NameExtensionAndSizeLabel)
{
    // The name is what follows the last slash or backslash, whichever comes later. The extension
    // is what follows the last dot of the name, in lower case: notes.tar.GZ gives gz. A dot that
    // is the first or the last character gives no extension, so .env has none.
    const struct {
        const char* path;
        const char* name;
        const char* extension;
    } paths[] = {
        {"/home/u/photo.JPG", "photo.JPG", "jpg"},
        {"C:\\Users\\u\\notes.tar.GZ", "notes.tar.GZ", "gz"},
        {"mixed/dir\\file.md", "file.md", "md"},
        {"/x/.env", ".env", ""},
        {"/x/README", "README", ""},
        {"/x/trailing.", "trailing.", ""},
        {"/x/dir/", "", ""},
    };
    for (const auto& c : paths) {
        StoredFile f;
        f.path = c.path;
        EXPECT_EQ(f.name(), q(c.name)) << c.path;
        EXPECT_EQ(f.extension(), q(c.extension)) << c.path;
    }

    // The unit is chosen from the byte count before rounding, which is why 1048575 reads "1024 KB"
    // and not "1.0 MB". KB are rounded to whole numbers: 1535 bytes are just under 1.5 and give 1,
    // 1536 are exactly 1.5 and give 2. MB keep one decimal and halves go up, so 1310720 bytes,
    // 1.25 MB, read "1.3 MB". MB is the largest unit, even for the maximum size. An absent size
    // means the file is missing, unlike a size of 0.
    const struct {
        std::optional<qint64> size;
        const char* label;
    } sizes[] = {
        {std::nullopt, "missing"}, {0, "0 B"},           {1023, "1023 B"},          {1024, "1 KB"},
        {1535, "1 KB"},            {1536, "2 KB"},       {1048575, "1024 KB"},      {1048576, "1.0 MB"},
        {1572864, "1.5 MB"},       {1101005, "1.1 MB"}, {1310720, "1.3 MB"}, {std::numeric_limits<qint64>::max(), "8796093022208.0 MB"},
    };
    for (const auto& c : sizes) {
        StoredFile f;
        f.sizeBytes = c.size;
        // Prints -1 for the row without a size, since an empty optional has no value to show.
        EXPECT_EQ(f.sizeLabel(), q(c.label)) << c.size.value_or(-1);
    }
}

TEST(StoredFiles, PreviewKindFromExtension)
{
    // The kind follows from the extension of the name alone, in any case. A dot in a folder name
    // does not count, so dir.png/file has no preview. b.gitignore has the extension gitignore and
    // is text, while .env has no extension and gets none.
    const struct {
        const char* path;
        PreviewKind kind;
    } cases[] = {
        {"archive.zip", PreviewKind::none},   {"x.JSON", PreviewKind::text},        {"clip.mp4", PreviewKind::video},
        {"doc.pdf", PreviewKind::pdfText},    {"photo.JPG", PreviewKind::image},    {"song.mp3", PreviewKind::audio},
        {"main.dart", PreviewKind::text},     {"module.ts", PreviewKind::text},     {"C:\\a\\b.gitignore", PreviewKind::text},
        {"page.htm", PreviewKind::text},      {"README", PreviewKind::none},        {".env", PreviewKind::none},
        {"dir.png/file", PreviewKind::none},  {"blob.unknownext", PreviewKind::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toName(FilePreviews::of(q(c.path))), toName(c.kind)) << c.path;

    // The message names the type by its extension in capitals and states the size in the same form
    // as the size label. A file without an extension is called "this", so the sentence still reads
    // well.
    EXPECT_EQ(FilePreviews::cannotShow(2048, "/x/notes.zip"),
              q("No preview for ZIP, 2 KB. It is still here, and Tavrin can still send it."));
    EXPECT_EQ(FilePreviews::cannotShow(0, "/x/README"),
              q("No preview for this, 0 B. It is still here, and Tavrin can still send it."));
    EXPECT_EQ(FilePreviews::cannotShow(1572864, "a.bin"),
              q("No preview for BIN, 1.5 MB. It is still here, and Tavrin can still send it."));
}
