/*
 * Checks JSON export and import from both ends, with a fake dialog standing in for the user's
 * choice of path. Export tests look at the request the dialog receives, the bytes on disk and the
 * keys of the JSON, which Python also has to read. Import tests pass text straight to JsonImport
 * with the fixture's database and undo history, then compare the summary sentence, the stored rows
 * and the effect of a single undo. The last test covers the step before that, reading a chosen
 * file into text.
 */
#include "fake_dialogs.h"
#include "state/repository/repository_fixture.h"

#include "exchange/export_service.h"
#include "exchange/import_file.h"
#include "exchange/json_import.h"
#include "models/tasks/task_records.h"
#include "platform/text/json.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::exchange;
using tavrin::test::fileBytes;
using tavrin::test::InstalledDialogs;

namespace {

// Each test gets its own fake dialogs, put in place before the body runs and swapped for the
// previous ones when the fixture is destroyed.
class JsonExportTest : public test::RepoTest {
protected:
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // Goes straight to the importer and waits for it, so no dialog or file is involved.
    ImportOutcome import(const QString& text) { return wait(JsonImport::apply(text, db, undo)); }

    InstalledDialogs dialogs;
};

TEST_F(JsonExportTest, SaveStepProposesTheLocalDateAndWritesOnlyMissingOrEmptyFiles)
{
    // One minute before the year ends, so a date taken from a zone ahead of local time would show
    // up as 2026-01-01 in the proposed name.
    clock.fixed().set(DateTime::local(2025, 12, 31, 23, 59));
    dialogs.fake->answer = std::nullopt;
    // An empty answer means the user cancelled. The export returns no path, but the request has
    // been recorded and can be inspected.
    EXPECT_EQ(wait(ExportService::exportToFile({}, ExportFormat::json)), std::nullopt);
    ASSERT_EQ(dialogs.fake->saves.size(), 1);
    EXPECT_EQ(dialogs.fake->saves[0].proposedName, QStringLiteral("tavrin-export-2025-12-31.json"));
    EXPECT_EQ(dialogs.fake->saves[0].title, QStringLiteral("Export Tavrin timeline"));
    EXPECT_EQ(dialogs.fake->saves[0].extension, QStringLiteral("json"));

    // Missing, then empty: the service writes the content.
    const QString path = file(QStringLiteral("out.json"));
    // The fake returns the path without writing, so whatever is in the file afterwards came from
    // the service. An empty task list exports as "[]".
    dialogs.fake->answer = path;
    EXPECT_EQ(wait(ExportService::exportToFile({}, ExportFormat::json)), path);
    EXPECT_EQ(fileBytes(path), QByteArray("[]"));
    // The file now exists with no bytes, and that has to count as not yet written.
    test::writeBytes(path, {});
    EXPECT_EQ(wait(ExportService::writeText(QStringLiteral("héllo"), QStringLiteral("T"), QStringLiteral("md"),
                                            QStringLiteral("b"))),
              path);
    EXPECT_EQ(fileBytes(path), QStringLiteral("héllo").toUtf8());

    // A file the dialog already filled is left as it wrote it.
    test::writeBytes(path, "kept");
    // The content "other" must not reach the file: existing bytes are taken as a sign that the
    // dialog has saved already.
    EXPECT_EQ(wait(ExportService::writeBytes("other", QStringLiteral("T"), QStringLiteral("md"), QStringLiteral("b"))),
              path);
    EXPECT_EQ(fileBytes(path), QByteArray("kept"));
}

TEST_F(JsonExportTest, TheDialogReplacesAChosenNonEmptyFile)
{
    const QString path = file(QStringLiteral("old.json"));
    // The old content is longer than the new "[]", so a write that failed to cut the file would
    // leave a visible tail.
    test::writeBytes(path, "an older, longer export that must not survive");
    dialogs.fake->answer = path;
    // Now the fake writes the content itself, replacing the old bytes. This is how an existing
    // file gets overwritten, as the service leaves a non-empty file alone.
    dialogs.fake->writesContent = true;
    wait(ExportService::exportToFile({}, ExportFormat::json));
    EXPECT_EQ(fileBytes(path), QByteArray("[]"));
}

TEST_F(JsonExportTest, EveryFormatReachesTheDialogUnderItsExtension)
{
    dialogs.fake->answer = std::nullopt;
    // Cancelling each time is enough here, because the extension is already in the request. The
    // saves are recorded in the order of this list.
    for (auto format : {ExportFormat::csv, ExportFormat::text, ExportFormat::markdown, ExportFormat::ics})
        EXPECT_EQ(wait(ExportService::exportToFile({}, format)), std::nullopt);
    ASSERT_EQ(dialogs.fake->saves.size(), 4);
    EXPECT_EQ(dialogs.fake->saves[0].extension, QStringLiteral("csv"));
    EXPECT_EQ(dialogs.fake->saves[1].extension, QStringLiteral("txt"));
    EXPECT_EQ(dialogs.fake->saves[2].extension, QStringLiteral("md"));
    EXPECT_EQ(dialogs.fake->saves[3].extension, QStringLiteral("ics"));
}

TEST_F(JsonExportTest, ExportHasTheKeysInOrderAndPythonReadsIt)
{
    auto plain = block(QStringLiteral("a"), at(9), at(12));
    // The colour has its alpha in the top byte, which makes it too large for a signed 32-bit
    // integer, hence the 64-bit value. It is written as "#ff8b5cf6", alpha first.
    plain.colorValue = qint64(0xFF8B5CF6);
    // One hour of the three-hour block is done. That is where the 3600 seconds and the completion
    // of 0.3333333333333333 below come from.
    plain.completedSegmentsJson = models::encodeCompletedSegments({{at(9), at(10)}});
    plain.rating = 4;
    auto paged = block(QStringLiteral("b"), at(13), at(14));
    // Even an empty list counts as present, so this block gets the "pages" and "pageBlocks" keys
    // which the first one lacks.
    paged.additionalPagesJson = QStringLiteral("[]");
    paged.pageBlocksJson = QStringLiteral("[]");
    paged.voiceNotePath = QStringLiteral("/v.m4a");

    const QString text = ExportService::buildJson({plain, paged});
    const auto doc = json::parse(text);
    ASSERT_EQ(doc.size(), 2u);
    QStringList keys;
    for (const auto& [k, v] : doc[1].items())
        keys.append(QString::fromStdString(k));
    // The keys are compared as one string, so a moved key fails the test just as a missing one
    // does.
    EXPECT_EQ(keys.join(QLatin1Char(',')),
              QStringLiteral("id,title,description,start,end,originalPlannedSeconds,actualDurationSeconds,state,"
                             "completion,rating,color,checklist,comments,attachments,hasVoiceNote,hasCanvas,pages,"
                             "pageBlocks,rootTaskId,isSplitSegment,recurrenceId,groupId,highFocus,"
                             "excludeFromLearning,tags,properties,priority,dueAt,history,createdAt,updatedAt"));
    // The 31 keys above less "pages" and "pageBlocks".
    EXPECT_EQ(doc[0].size(), 29u);
    EXPECT_EQ(doc[1].size(), 31u);
    // These checks look at the raw text, not the parsed values, so they also pin the spacing, the
    // digits and the date form.
    EXPECT_TRUE(text.contains(QStringLiteral("\"completion\": 0.3333333333333333,")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"color\": \"#ff8b5cf6\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"start\": \"2025-03-10T09:00:00.000\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"checklist\": [],")));
    EXPECT_EQ(doc[0]["actualDurationSeconds"], 3600);
    EXPECT_EQ(doc[1]["hasVoiceNote"], true);

    const QString path = file(QStringLiteral("e.json"));
    test::writeBytes(path, text.toUtf8());
    // A second, independent parser reads the file. python3 has to be on the path; if it can't be
    // started, the wait below fails and so does the test.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8'));"
                                                       "print(len(d), len(d[0]), d[0]['completion'], d[1]['color'])"),
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("2 29 0.3333333333333333 #ff336699"));
}

TEST_F(JsonExportTest, ReimportUpdatesInPlaceAndOneUndoRevertsIt)
{
    lane(QStringLiteral("l2"), 1);
    auto original = put(QStringLiteral("a"), at(9), at(10), QStringLiteral("l2"));
    // The export is taken before the row changes, so importing it later has something to put back.
    const QString text = ExportService::buildJson({original});

    auto changed = original;
    changed.title = QStringLiteral("Renamed meanwhile");
    // The export holds a flag for a voice note but not its path, so the import clears this field.
    changed.voiceNotePath = QStringLiteral("/voice.m4a");
    put(changed);

    const auto outcome = import(text);
    EXPECT_EQ(outcome.describe(), QStringLiteral("1 updated"));
    const auto after = row(QStringLiteral("a"));
    EXPECT_EQ(after->title, original.title);
    // The JSON names no lane either, but here the row keeps the one it has.
    EXPECT_EQ(after->trackId, QStringLiteral("l2"));
    EXPECT_EQ(after->voiceNotePath, std::nullopt);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Import JSON"));

    // One step brings back both the new title and the voice note path, so the import has to be
    // recorded as a single change.
    wait(undo->undo());
    EXPECT_EQ(row(QStringLiteral("a"))->title, QStringLiteral("Renamed meanwhile"));
    EXPECT_EQ(row(QStringLiteral("a"))->voiceNotePath, QStringLiteral("/voice.m4a"));
}

TEST_F(JsonExportTest, ImportSummaries)
{
    struct Case {
        const char* file;
        const char* notice;
    };
    // A lone object, broken text and an empty array all give the same notice. Inside an array,
    // entries are judged one by one: a missing field, an end equal to the start or a bare number
    // skips just that entry. In the last case the first entry is added, although its drawing is
    // lost, while the huge rating, the broken pages and the numeric title each cost their own
    // entry.
    const Case cases[] = {
        {"{\"id\":\"x\"}", "Nothing to import — the file held no tasks."},
        {"not json", "Nothing to import — the file held no tasks."},
        {"[]", "Nothing to import — the file held no tasks."},
        {"[{},{\"title\":\"t\"},{\"start\":\"2025-03-10T09:00\"}]", "3 skipped"},
        {"[{\"id\":\"e\",\"start\":\"2025-03-10T09:00\",\"end\":\"2025-03-10T09:00\"}, 5]", "2 skipped"},
        {"[{\"id\":\"n\",\"start\":\"2025-03-10T09:00\",\"end\":\"2025-03-10T10:00\",\"hasCanvas\":true},"
         " {\"id\":\"big\",\"start\":\"2025-03-10T09:00\",\"end\":\"2025-03-10T10:00\",\"rating\":1e30},"
         " {\"id\":\"badpages\",\"start\":\"2025-03-10T09:00\",\"end\":\"2025-03-10T10:00\",\"pages\":\"{oops\"},"
         " {\"id\":\"wrong\",\"start\":\"2025-03-10T09:00\",\"end\":\"2025-03-10T10:00\",\"title\":7}]",
         "1 added, 3 skipped. 1 had a voice note or drawing that a JSON export can't carry."},
    };
    // The cases share one database, which works because no entry is added before the last case.
    for (const auto& c : cases)
        EXPECT_EQ(import(QString::fromUtf8(c.file)).describe(), QString::fromUtf8(c.notice)) << c.file;
    EXPECT_FALSE(row(QStringLiteral("big")));
    EXPECT_FALSE(row(QStringLiteral("badpages")));
}

TEST_F(JsonExportTest, NewRowsArePlacedAndDefaultsApplied)
{
    lane(QStringLiteral("l2"), 1);
    // A lane of another kind. It is free at the time in question, but the import must not place
    // tasks there.
    lane(QStringLiteral("shared"), 2, QStringLiteral("cospace"));
    // Occupies 9 to 10, so an import starting at 9:30 has to look for another lane.
    put(QStringLiteral("busy"), at(9), at(10));
    // n1 finds room in l2. n2 wants the same hour, finds no lane left and is stored unscheduled.
    // The third entry repeats n1, so it counts as an update and moves it to 11:00.
    const auto outcome = import(QStringLiteral(
        "[{\"id\":\"n1\",\"start\":\"2025-03-10T09:30:00.000\",\"end\":\"2025-03-10T10:30:00.000\",\"color\":\"#336699\"},"
        " {\"id\":\"n2\",\"start\":\"2025-03-10T09:30:00.000\",\"end\":\"2025-03-10T10:30:00.000\",\"color\":5},"
        " {\"id\":\"n1\",\"start\":\"2025-03-10T11:00:00Z\",\"end\":\"2025-03-10T12:00:00Z\","
        "  \"color\":\"#336699\",\"checklist\":[{\"text\":\"a\",\"done\":true},3,{\"text\":\"b\"}],\"tags\":[\"Work\",1],\"state\":\"odd\"}]"));
    EXPECT_EQ(outcome.describe(), QStringLiteral("2 added, 1 updated"));
    const auto n1 = row(QStringLiteral("n1"));
    // The first n1 entry chose this lane, and the update keeps it.
    EXPECT_EQ(n1->trackId, QStringLiteral("l2"));
    // A six-digit colour is stored as it stands, with no alpha added. n2's numeric colour can't be
    // read and gives the default below.
    EXPECT_EQ(n1->colorValue, 0x336699);
    EXPECT_EQ(n1->originalPlannedSeconds, 3600);
    // An unknown state falls back to "upcoming".
    EXPECT_EQ(n1->state, QStringLiteral("upcoming"));
    // Tags are put in lower case, and the number among them is dropped.
    EXPECT_EQ(n1->tagsJson, QStringLiteral("[\"work\"]"));
    // The id uses the item's position in the file. The 3 at position 1 is skipped, so "b" is the
    // second item kept but gets c2.
    EXPECT_EQ(models::decodeChecklist(n1->checklistJson).at(1).id, QStringLiteral("n1-c2"));
    const auto n2 = row(QStringLiteral("n2"));
    EXPECT_TRUE(n2->unscheduled);
    EXPECT_EQ(n2->trackId, QStringLiteral("default"));
    EXPECT_EQ(n2->colorValue, qint64(0xFF8B5CF6));

    // The same id twice: undo removes the row entirely.
    wait(undo->undo());
    EXPECT_FALSE(row(QStringLiteral("n1")));
    EXPECT_FALSE(row(QStringLiteral("n2")));
}

TEST_F(JsonExportTest, AnEntryWhoseWriteFailsRollsBackAloneAndATrashedRowReturns)
{
    // The row is stored live first and then again as deleted, which leaves it in the trash before
    // the import.
    auto trashed = put(QStringLiteral("t"), at(9), at(10));
    trashed.deleted = true;
    put(trashed);
    // Has to be set before the import. The failing entry sits between two good ones, so the test
    // shows that the earlier write survives and the later one still happens.
    failWritesOf(QStringLiteral("bad"));
    const auto outcome = import(QStringLiteral(
        "[{\"id\":\"t\",\"start\":\"2025-03-10T09:00\",\"end\":\"2025-03-10T10:00\"},"
        " {\"id\":\"bad\",\"start\":\"2025-03-10T11:00\",\"end\":\"2025-03-10T12:00\"},"
        " {\"id\":\"ok\",\"start\":\"2025-03-10T13:00\",\"end\":\"2025-03-10T14:00\"}]"));
    // Bringing a row back from the trash counts as an update, not as an addition.
    EXPECT_EQ(outcome.describe(), QStringLiteral("1 added, 1 updated, 1 skipped"));
    EXPECT_FALSE(row(QStringLiteral("t"))->deleted);
    EXPECT_FALSE(row(QStringLiteral("bad")));
    EXPECT_TRUE(row(QStringLiteral("ok")));
}

TEST_F(JsonExportTest, ImportFilesMustBeUtf8AndAtMost64MiB)
{
    const QString bad = file(QStringLiteral("bad.json"));
    // The two bytes inside the quotes can't occur in UTF-8, so the file is refused as a whole
    // instead of being read with replacement characters.
    test::writeBytes(bad, QByteArray("[\"\xff\xfe\"]"));
    EXPECT_THROW(wait(readImportFile(bad)), FormatError);
    const QString bom = file(QStringLiteral("bom.json"));
    // A byte order mark is accepted and removed, so the JSON text starts at the bracket.
    test::writeBytes(bom, QByteArray("\xef\xbb\xbf[]"));
    EXPECT_EQ(wait(readImportFile(bom)), QStringLiteral("[]"));
    const QString big = file(QStringLiteral("big.json"));
    // One byte over the limit. Spaces are valid UTF-8, so the size alone can be the reason for the
    // error.
    test::writeBytes(big, QByteArray(kMaxImportBytes + 1, ' '));
    EXPECT_THROW(wait(readImportFile(big)), Error);
    EXPECT_THROW(wait(readImportFile(file(QStringLiteral("missing.json")))), Error);
}

} // namespace
