/*
 * Covers the log of episodes and its condensing into summaries, the stored form and merging of
 * routines, and the lesson command and record that gather steps. Two reading rules run through the
 * tests: decoding a list skips an entry it can't read, while decoding a single record throws
 * FormatError. Changes give back a new value and leave the input as it was, so tests can compare
 * before and after. Lesson steps carry minutes of the day, which become offsets once a routine is
 * built from them.
 */
#include "models/companion/companion_episodes.h"
#include "models/habits/lessons.h"

#include "platform/base/errors.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo through the namespace of the argument type, so this has to stand in the
// global namespace beside QString. Inside the anonymous namespace below it would not be picked up
// for failure messages.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// All episodes fall in the same hour of one fixed day, so the minute alone tells them apart and
// shows which member of a group gave its time.
CompanionEpisode episode(EpisodeKind kind, const char* subject, int minute, std::optional<QString> detail = {})
{
    CompanionEpisode e;
    e.kind = kind;
    e.subject = q(subject);
    e.detail = std::move(detail);
    e.time = DateTime::local(2024, 5, 1, 9, minute);
    return e;
}

RoutineStep step(const char* text, qint64 start, qint64 minutes = 15)
{
    RoutineStep s;
    s.text = q(text);
    s.start = start;
    s.minutes = minutes;
    return s;
}

// The single step matters: a routine without a usable step is dropped when a list is decoded.
CompanionRoutine routine(const char* name, qint64 g = 1)
{
    CompanionRoutine r;
    r.name = q(name);
    r.steps = {step("a", 0)};
    r.g = g;
    return r;
}

} // namespace

TEST(CompanionEpisodes, CodecAndRecordBound)
{
    CompanionEpisode e = episode(EpisodeKind::taskMissed, "Email", 5, q("late"));
    e.ti = q("t1");
    // A local time is written without a zone mark, and the text is compared whole so that key
    // order and names are held too.
    EXPECT_EQ(json::writeQ(e.toJson()), q(R"({"k":"taskMissed","s":"Email","d":"late","ti":"t1","t":"2024-05-01T09:05:00.000"})"));
    EXPECT_EQ(CompanionEpisode::fromJson(e.toJson()), e);

    const QList<CompanionEpisode> read = CompanionEpisodes::decodeAll(json::parse(R"([
        {"k":"taskDone","s":"a","t":"2024-01-01"},
        {"k":"taskCompleted","s":3,"t":"2024-01-01"},
        {"k":"taskCompleted","s":"a","t":"someday"},
        {"k":"taskCompleted","s":"kept","t":"2024-01-01"},
        "loose"
    ])"));
    // The other four fall out for an unknown kind, a subject that is no text, a date that can't be
    // read and an entry that is no object.
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].subject, q("kept"));
    // The list may also come as its JSON text.
    EXPECT_EQ(CompanionEpisodes::decodeAll(json::fromQString(json::writeQ(CompanionEpisodes::encodeAll(read)))), read);
    // An episode changed at the same time is written as it is now, not as
    // it was encoded before.
    QList<CompanionEpisode> changed = read;
    changed[0].subject = q("changed");
    changed[0].detail = q("more");
    // The order matters: the unchanged list comes again after the changed one, so text left from
    // one call would show up as a mismatch in the next.
    for (const auto& list : {read, changed, read, read + changed, QList<CompanionEpisode>{}}) {
        const QString text = CompanionEpisodes::encodeText(list);
        EXPECT_EQ(text, json::writeQ(CompanionEpisodes::encodeAll(list)));
        EXPECT_EQ(CompanionEpisodes::decodeAll(json::fromQString(text)), list);
    }
    EXPECT_TRUE(CompanionEpisodes::decodeAll(json::fromQString(q("not json"))).isEmpty());
    EXPECT_TRUE(CompanionEpisodes::decodeAll(json::parse("{}")).isEmpty());
    // The same wrong kinds that a list passes over are errors when one episode is read alone.
    EXPECT_THROW(CompanionEpisode::fromJson(json::parse(R"({"k":"taskCompleted","s":"a","t":1})")), FormatError);
    EXPECT_THROW(CompanionEpisode::fromJson(json::parse(R"({"k":"taskCompleted","s":"a","t":"2024-01-01","d":2})")),
                 FormatError);

    QList<CompanionEpisode> log;
    // The log is filled to its bound of 200. One more episode pushes out the oldest, subject 0, so
    // the first is then 1. With 150 entries nothing is dropped and the size is 151.
    for (int i = 0; i < 200; ++i)
        log.append(episode(EpisodeKind::taskCompleted, QByteArray::number(i).constData(), 0));
    const QList<CompanionEpisode> full = CompanionEpisodes::record(log, episode(EpisodeKind::taskMissed, "new", 1));
    EXPECT_EQ(full.size(), 200);
    EXPECT_EQ(full.first().subject, q("1"));
    EXPECT_EQ(full.last().subject, q("new"));
    EXPECT_EQ(CompanionEpisodes::record(log.mid(0, 150), episode(EpisodeKind::taskMissed, "new", 1)).size(), 151);
}

TEST(CompanionReflection, ConsolidatesGroupsOfFiveOrMore)
{
    using K = EpisodeKind;
    QList<CompanionEpisode> list;
    // Groups form by kind and exact subject, so "Email", "email" and " Email" are three groups,
    // with five, one and four completions. The Email ones sit at even places, the last at minute
    // 8. With four of them gone from before it, the summary lands at index 4.
    for (int i = 0; i < 5; ++i) {
        list.append(episode(K::taskCompleted, "Email", i * 2));
        list.append(episode(K::taskCompleted, i == 0 ? "email" : " Email", i * 2 + 1)); // other groups
    }
    list.append(episode(K::taskMissed, "Email", 30));
    const QList<CompanionEpisode> out = CompanionReflection::consolidate(list);
    // The five Email completions became one at the place of the fifth.
    ASSERT_EQ(out.size(), 1 + 5 + 1);
    EXPECT_EQ(out[0].subject, q("email"));
    const CompanionEpisode summary = out[4];
    EXPECT_EQ(summary.subject, q("Email"));
    EXPECT_EQ(summary.detail, q("x5"));
    EXPECT_EQ(summary.time, DateTime::local(2024, 5, 1, 9, 8));
    EXPECT_EQ(summary.ti, std::nullopt);
    EXPECT_EQ(out.last().kind, K::taskMissed);

    // Four members stay as they are.
    QList<CompanionEpisode> four;
    for (int i = 0; i < 4; ++i)
        four.append(episode(K::taskCompleted, "Walk", i));
    EXPECT_EQ(CompanionReflection::consolidate(four), four);

    // The last member's detail is carried; a summary counts as one member later.
    QList<CompanionEpisode> six;
    // Only the sixth run has a detail, and it follows the count in the summary.
    for (int i = 0; i < 6; ++i)
        six.append(episode(K::taskCompleted, "Run", i, i == 5 ? std::optional<QString>(q("5k")) : std::nullopt));
    EXPECT_EQ(CompanionReflection::consolidate(six).value(0).detail, q("x6 — most recently: 5k"));

    // The earlier summary and four new runs make five members, so the result reads x5 and not x9.
    // The last run has no detail, so the old text is not carried on.
    QList<CompanionEpisode> again{episode(K::taskCompleted, "Run", 0, q("x5"))};
    for (int i = 1; i <= 4; ++i)
        again.append(episode(K::taskCompleted, "Run", i));
    const QList<CompanionEpisode> twice = CompanionReflection::consolidate(again);
    ASSERT_EQ(twice.size(), 1);
    EXPECT_EQ(twice[0].detail, q("x5"));
    EXPECT_EQ(twice[0].time, DateTime::local(2024, 5, 1, 9, 4));
}

TEST(CompanionRoutine, CodecRules)
{
    const QList<CompanionRoutine> read = CompanionRoutine::decodeAll(json::parse(R"([
        {"n":"empty","s":[{"t":""},{"t":"  "}]},
        {"n":" ","s":[{"t":"a"}]},
        {"n":"kept","g":0,"s":[{"t":"a","d":0},{"t":"b","d":-5,"o":"x"},{"t":"c","d":44.9,"o":30.7,"g":["x",1,"y"]}]}
    ])"));
    // The first entry loses both of its blank steps and then has none left, and the second has a
    // blank name, so both are dropped.
    ASSERT_EQ(read.size(), 1);
    const CompanionRoutine& r = read[0];
    // Values that can't be used are mended here: g of 0 becomes 1, a length of zero or less
    // becomes 15 minutes, and a start given as text becomes 0. Fractions are cut off, so 44.9
    // gives 44. Entries of a step's g that are no text are skipped.
    EXPECT_EQ(r.g, 1);
    EXPECT_EQ(r.steps[0].minutes, 15);
    EXPECT_EQ(r.steps[1].minutes, 15);
    EXPECT_EQ(r.steps[1].start, 0);
    EXPECT_EQ(r.steps[2].minutes, 44);
    EXPECT_EQ(r.steps[2].start, 30);
    EXPECT_EQ(r.steps[2].g, (QStringList{q("x"), q("y")}));
    // At routine level g is left out while it is 1, though r is written even as 0. A step with an
    // empty g list leaves that key out too.
    EXPECT_EQ(json::writeQ(r.toJson()),
              q(R"({"n":"kept","r":0,"s":[{"t":"a","o":0,"d":15},{"t":"b","o":0,"d":15},{"t":"c","o":30,"d":44,"g":["x","y"]}]})"));
    EXPECT_EQ(CompanionRoutine::decodeAll(CompanionRoutine::encodeAll(read)), read);

    for (const char* bad : {R"({"n":"r","s":"steps"})", R"({"n":"r","s":[{"t":"a"}],"g":"2"})",
                            R"({"n":"r","s":[{"t":"a"}],"r":true})", R"({"n":"r","s":[{"t":"a","g":{}}]})"})
        EXPECT_THROW(CompanionRoutine::fromJson(json::parse(bad)), FormatError) << bad;
}

TEST(CompanionRoutine, MergeAndCorrection)
{
    QList<CompanionRoutine> stored{routine("focus", 2), routine("Focus"), routine("gym")};
    CompanionRoutine taught = routine("focus");
    taught.r = 7;
    taught.steps = {step("new", 0)};
    // Names are matched by exact case, so a stored "Focus" doesn't make "focus" a correction.
    EXPECT_TRUE(CompanionRoutine::isCorrection(stored, q("focus")));
    EXPECT_FALSE(CompanionRoutine::isCorrection({routine("Focus")}, q("focus")));

    // The stored routine of the same name is taken out and the taught one goes to the end, with g
    // one above the stored 2. The r of 7 that came with the taught routine is not kept.
    const QList<CompanionRoutine> merged = CompanionRoutine::merge(stored, taught);
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].name, q("Focus"));
    EXPECT_EQ(merged[2].name, q("focus"));
    EXPECT_EQ(merged[2].g, 3);
    EXPECT_EQ(merged[2].r, 0);
    EXPECT_EQ(merged[2].steps.value(0).text, q("new"));
    EXPECT_EQ(stored.size(), 3); // unchanged

    QList<CompanionRoutine> many;
    // The list is filled to its bound of 24, so a new name pushes out the oldest, r0. The byte
    // arrays are temporaries, and routine copies the name into a QString before they go.
    for (int i = 0; i < 24; ++i)
        many.append(routine(QByteArray("r").append(QByteArray::number(i)).constData()));
    const QList<CompanionRoutine> capped = CompanionRoutine::merge(many, routine("fresh"));
    EXPECT_EQ(capped.size(), 24);
    EXPECT_EQ(capped.first().name, q("r1"));
    EXPECT_EQ(capped.last().name, q("fresh"));
}

TEST(CompanionRoutine, FromALesson)
{
    // Steps recorded at 9:30, 8:15 and 9:00 (minutes of the day).
    const auto r = CompanionRoutine::from(q("  Morning "), {step("c", 570, 20), step("a", 495), step("b", 540)});
    ASSERT_TRUE(r);
    // The name is trimmed and put in lower case, which fits the exact match used when merging.
    EXPECT_EQ(r->name, q("morning"));
    EXPECT_EQ(r->r, 0);
    EXPECT_EQ(r->g, 1);
    ASSERT_EQ(r->steps.size(), 3);
    EXPECT_EQ(r->steps[0].text, q("a"));
    // Steps are sorted by time, and the earliest becomes the zero point: 495, 540 and 570 turn
    // into 0, 45 and 75. The length of 20 minutes moves along with its step.
    EXPECT_EQ(r->steps[0].start, 0);
    EXPECT_EQ(r->steps[1].start, 45);
    EXPECT_EQ(r->steps[2].start, 75);
    EXPECT_EQ(r->steps[2].minutes, 20);

    QList<RoutineStep> lots;
    // The 25 steps come in falling order of time, and the routine keeps 20 of them.
    for (int i = 0; i < 25; ++i)
        lots.append(step("s", 600 - i));
    EXPECT_EQ(CompanionRoutine::from(q("x"), lots)->steps.size(), 20);
    EXPECT_EQ(CompanionRoutine::from(q("  "), {step("a", 0)}), std::nullopt);
    EXPECT_EQ(CompanionRoutine::from(q("x"), {}), std::nullopt);
}

TEST(Lessons, TeachCommand)
{
    // Empty text and no value mean different things: the first is the command without a name, the
    // second is text that is no such command. The command matches in any case after leading
    // spaces, but a space or the end must follow it, so a tab or a further letter rules it out.
    // The name keeps its own case and loses its outer spaces.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"/upgrade morning", "morning"},
        {"  /UPGRADE   Morning Run  ", "Morning Run"},
        {"/upgrade", ""},
        {"/Upgrade ", ""},
        {"/upgrades", std::nullopt},
        {"/upgrade\tmorning", std::nullopt},
        {"upgrade morning", std::nullopt},
        {"do /upgrade x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, name] : cases) {
        const std::optional<QString> got = lessonNameIn(q(text));
        if (name)
            EXPECT_EQ(got, q(*name)) << text;
        else
            EXPECT_EQ(got, std::nullopt) << text;
    }
}

TEST(Lessons, RoutineLessonRecord)
{
    RoutineLesson lesson;
    lesson.name = q("morning");
    lesson.startedAt = DateTime::local(2024, 5, 1, 8);
    const RoutineLesson more = lesson.plus(step("a", 480));
    EXPECT_EQ(more.steps.size(), 1);
    EXPECT_TRUE(lesson.steps.isEmpty());
    EXPECT_EQ(more.startedAt, lesson.startedAt);
    // The limit of four hours is inclusive: 239 minutes is still open and 240 has expired.
    EXPECT_FALSE(lesson.hasExpiredAt(lesson.startedAt + Duration::fromMinutes(239)));
    EXPECT_TRUE(lesson.hasExpiredAt(lesson.startedAt + Duration::fromHours(4)));
}
