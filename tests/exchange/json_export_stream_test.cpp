#include "fake_dialogs.h"
#include "state/repository/repository_fixture.h"

#include "data/table_ops.h"
#include "exchange/export_service.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_records.h"

#include <QDir>

#include <malloc.h>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::exchange;
using tavrin::test::fileBytes;
using tavrin::test::InstalledDialogs;

namespace {

models::ChecklistItem item(const QString& id, const QString& text, bool done)
{
    models::ChecklistItem i;
    i.id = id;
    i.text = text;
    i.done = done;
    return i;
}

class JsonExportStreamTest : public test::RepoTest {
protected:
    QString file(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // What the export wrote before it streamed: the whole document of the
    // tasks by start, built at once.
    QByteArray wholeDocument() { return ExportService::buildJson(byStart(rows())).toUtf8(); }

    QByteArray streamed()
    {
        return wait(db->run([](sql::Executor& e) {
            QByteArray out;
            ExportService::writeJson(e, [&](std::string_view piece) { out.append(piece.data(), qsizetype(piece.size())); });
            return out;
        }));
    }

    InstalledDialogs dialogs;
};

TEST_F(JsonExportStreamTest, TheStreamedFileIsTheWholeDocumentByteForByte)
{
    // No task at all.
    EXPECT_EQ(streamed(), QByteArray("[]"));
    EXPECT_EQ(streamed(), wholeDocument());

    // Rows of every shape the export writes: text to escape, characters past
    // ASCII, lists, pages, nulls and their values, equal starts, a trashed row.
    put(QStringLiteral("plain"), at(9), at(10));
    auto rich = block(QStringLiteral("rich"), at(9), at(11));
    rich.title = QStringLiteral("Quote \" back\\slash\ttab\nline é 日本 😀");
    rich.description = QStringLiteral("a\u0001b \u2028 c");
    rich.checklistJson = models::encodeChecklist({item(QStringLiteral("c1"), QStringLiteral("milk \"2%\""), true)});
    rich.tagsJson = models::TaskTag::encode({QStringLiteral("home"), QStringLiteral("ünï")});
    rich.additionalPagesJson = QStringLiteral("[]");
    rich.pageBlocksJson = QStringLiteral("[{\"kind\":\"text\"}]");
    rich.rating = 5;
    rich.recurrenceId = QStringLiteral("r");
    rich.dueAt = at(18);
    rich.voiceNotePath = QStringLiteral("/v.m4a");
    rich.completedSegmentsJson = models::encodeCompletedSegments({{at(9), at(10)}});
    put(rich);
    put(QStringLiteral("early"), at(7, 30), at(8));
    put(QStringLiteral("later"), at(15), at(16, 0, 11));
    auto trashed = block(QStringLiteral("trashed"), at(12), at(13));
    trashed.deleted = true;
    put(trashed);
    ASSERT_EQ(rows().size(), 4);

    const QByteArray expected = wholeDocument();
    EXPECT_EQ(streamed(), expected);
    EXPECT_FALSE(expected.contains("trashed"));

    // And through the save step, into a file that held something longer.
    const QString path = file(QStringLiteral("out.json"));
    test::writeBytes(path, QByteArray(expected.size() * 2, 'x'));
    dialogs.fake->answer = path;
    EXPECT_EQ(wait(ExportService::exportJsonToFile(db)), path);
    EXPECT_EQ(fileBytes(path), expected);
    ASSERT_EQ(dialogs.fake->saves.size(), 1);
    EXPECT_EQ(dialogs.fake->saves[0].title, QStringLiteral("Export Tavrin timeline"));
    EXPECT_EQ(dialogs.fake->saves[0].proposedName, QStringLiteral("tavrin-export-2025-03-10.json"));
    EXPECT_EQ(dialogs.fake->saves[0].extension, QStringLiteral("json"));
    // The rows are written after the path is chosen, not handed to the dialog.
    EXPECT_FALSE(dialogs.fake->saves[0].content.has_value());
}

TEST_F(JsonExportStreamTest, ACancelledDialogWritesNothing)
{
    put(QStringLiteral("a"), at(9), at(10));
    dialogs.fake->answer = std::nullopt;
    EXPECT_EQ(wait(ExportService::exportEverything(db, ExportFormat::json)), std::nullopt);
    EXPECT_EQ(dialogs.fake->saves.size(), 1);
    const QStringList left = QDir(home.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_FALSE(left.join(u' ').contains(QStringLiteral(".json"))) << left.join(u' ').toStdString();
}

TEST_F(JsonExportStreamTest, AFailedWriteLeavesTheChosenFileAsItWas)
{
    put(QStringLiteral("a"), at(9), at(10));
    dialogs.fake->answer = file(QStringLiteral("no-such-folder/out.json"));
    EXPECT_THROW(wait(ExportService::exportJsonToFile(db)), Error);
    EXPECT_FALSE(QFile::exists(*dialogs.fake->answer));
}

// The heap in use, as the allocator counts it.
qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

TEST_F(JsonExportStreamTest, TheExportOfALargeStoreHoldsARowAtATime)
{
    // 20,000 tasks with notes and lists: their document is near 30 MiB.
    constexpr int kTasks = 20'000;
    // Under the sanitizers the store and its document take minutes, not seconds.
    constexpr int kPatienceMs = 240'000;
    test::await(db->transaction([](sql::Executor& e) {
        QList<models::ChecklistItem> items;
        for (int k = 0; k < 4; ++k)
            items.append(item(QStringLiteral("i%1").arg(k), QStringLiteral("a checklist item of some length %1").arg(k), k % 2 == 0));
        const QString checklist = models::encodeChecklist(items);
        for (int i = 0; i < kTasks; ++i) {
            auto b = block(QStringLiteral("t%1").arg(i), at(0).addDays(i / 20) + Duration::fromMinutes(i % 20 * 30),
                           at(0).addDays(i / 20) + Duration::fromMinutes(i % 20 * 30 + 25));
            b.description = QStringLiteral("A note of a few sentences about task %1. ").arg(i).repeated(8);
            b.checklistJson = checklist;
            data::upsertRow(e, b.toCompanion());
        }
        return 0;
    }), kPatienceMs);

    const qint64 before = heapInUse();
    qint64 peak = before;
    qint64 bytes = 0;
    // On a read of its own, as the export reads.
    const auto reader = db->readingView();
    test::await(reader->run([&](sql::Executor& e) {
        qint64 pieces = 0;
        ExportService::writeJson(e, [&](std::string_view piece) {
            bytes += qint64(piece.size());
            if (++pieces % 64 == 0)
                peak = std::max(peak, heapInUse());
        });
        return 0;
    }), kPatienceMs);
    reader->endReading();
    EXPECT_GT(bytes, 24 << 20);
    // The reader's page cache and one row's text, never the document.
    EXPECT_LT(peak - before, 16 << 20) << "peak " << (peak - before) << " of a document of " << bytes;
}

} // namespace
