/*
 * Checks what hangs off a task: sub-tasks, collection rows and columns, attachments, voice notes
 * and the files listed from them. Links between tasks may be one level deep, and the tests build
 * parents, children and collections to see which calls are refused and whether a refusal leaves
 * traces in the rows or the undo history. The file tests write real files below the fixture's app
 * folder, store references to them in tasks and page blocks, and then list, detach or measure
 * them. Listing and detaching meet in StoredFile, whose page number and block id say where a
 * reference sits.
 */
#include "repository_fixture.h"

#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/tasks/collection.h"
#include "models/tasks/stored_file.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_pages.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using models::StoredFile;
using models::StoredFileKind;

namespace {

class SubtasksTest : public RepoTest {
protected:
    // Writes the parent link straight into the row, past the checks of setParent, so a test can
    // set up a link without an undo step or a history entry.
    data::TaskBlock putChild(const QString& id, const QString& parent, const DateTime& start, const DateTime& end)
    {
        auto b = block(id, start, end);
        b.parentId = parent;
        put(b);
        return b;
    }

    // What makes the task a collection is that collectionJson is set, so the default argument
    // gives a valid collection with no fields.
    data::TaskBlock putCollection(const QString& id, const models::Collection& collection = {})
    {
        auto b = block(id, at(9), at(10));
        b.collectionJson = collection.encode();
        put(b);
        return b;
    }

    // Dereferences both the row and its collection, so the id must exist and must be a collection.
    models::Collection collectionOf(const QString& id) { return *models::TaskBlockX::collection(*row(id)); }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        // The name may contain folders, as in "voice/clip.m4a", and these are created first
        // because opening a file does not create them. The QFile closes and flushes when the
        // function returns, so the file has its full size by the time a test uses the path.
        const QString path = QDir(home.appSupport()).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // In a file or voice clip block the first link is the path of the file. A frame has no links
    // and gets its children afterwards.
    static models::PageBlock fileBlock(const QString& id, models::PageBlockKind kind, const QStringList& links)
    {
        models::PageBlock b;
        b.id = id;
        b.kind = kind;
        b.links = links;
        return b;
    }
};

// Calling last() on an empty list is not allowed, so a task without history gives an empty string.
QString lastDetail(const data::TaskBlock& b)
{
    const auto events = models::TaskBlockX::history(b);
    return events.isEmpty() ? QString() : events.last().detail;
}

TEST_F(SubtasksTest, ParentLinksStayOneLevelDeep)
{
    // The padding shows that the title is trimmed before it goes into the history text. The title
    // made of spaces further down falls back to "a task".
    auto parent = block("p", at(9), at(10));
    parent.title = "  Launch  ";
    put(parent);
    auto blank = block("blank", at(9), at(10));
    blank.title = "   ";
    put(blank);
    put("a", at(11), at(12));
    put("b", at(12), at(13));
    putChild("nested", "p", at(13), at(14));

    // Pairs of child and parent that setParent must turn down. "nested" already sits under p, so a
    // below it would be a second level, and so would p below a.
    struct Refusal {
        const char* child;
        const char* parent;
    };
    // Itself, missing rows, a parent that has a parent, a child with children.
    for (const auto& r : {Refusal{"a", "a"}, Refusal{"a", "missing"}, Refusal{"missing", "p"}, Refusal{"a", "nested"},
                          Refusal{"p", "a"}}) {
        EXPECT_FALSE(wait(repo->setParent(r.child, QString::fromLatin1(r.parent)))) << r.child << " " << r.parent;
    }
    // A refused link must leave no undo step.
    EXPECT_EQ(undo->undoCount(), 0);

    const auto linked = wait(repo->setParent("a", QStringLiteral("p")));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->parentId, QStringLiteral("p"));
    EXPECT_EQ(lastDetail(*linked), QStringLiteral("Filed under Launch"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Set parent"));
    EXPECT_EQ(lastDetail(*wait(repo->setParent("b", QStringLiteral("blank")))), QStringLiteral("Filed under a task"));

    // A sub-task in the trash no longer keeps its parent at the top.
    put("c", at(14), at(15));
    auto trashedChild = putChild("gone", "c", at(15), at(16));
    // putChild stored this row as live, and storing it again under the same id moves it to the
    // trash.
    trashedChild.deleted = true;
    put(trashedChild);
    EXPECT_TRUE(wait(repo->setParent("c", QStringLiteral("p"))));

    // An empty parent takes the link away, which also has its own undo label.
    const auto cleared = wait(repo->setParent("nested", std::nullopt));
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->parentId);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Remove from parent"));
    // a sits under p, so it cannot take a child even though "nested" is now free.
    EXPECT_FALSE(wait(repo->setParent("nested", QStringLiteral("a"))));
    // Filing again under another top-level task is fine.
    EXPECT_TRUE(wait(repo->setParent("b", QStringLiteral("nested"))));

    QStringList under;
    for (const auto& r : wait(repo->subtasksOf("p")))
        under.append(r.id);
    // b went to "blank" and then to "nested", and "nested" was cleared, so a and c remain. The
    // trashed row under c is not listed, as it is not a direct child of p.
    EXPECT_EQ(under, (QStringList{"a", "c"}));
}

TEST_F(SubtasksTest, SubtasksFollowEachOtherAndWrapToTheParentsStart)
{
    // A second lane, empty at first, so that a sub-task can lie beside its parent, which fills the
    // default lane from 9:00 to 10:00.
    lane("B", 1);
    put("p", at(9), at(10));

    // Sub-tasks last half an hour and follow each other from the parent's start: 9:00, then 9:30.
    // The third would start at 10:00, where the parent ends, so it goes back to 9:00.
    const auto first = wait(repo->addSubtask("p", QStringLiteral("One")));
    const auto second = wait(repo->addSubtask("p", QStringLiteral("Two")));
    const auto third = wait(repo->addSubtask("p", QStringLiteral("Three")));
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->start, at(9));
    EXPECT_EQ(first->end, at(9, 30));
    EXPECT_EQ(second->start, at(9, 30));
    EXPECT_EQ(second->end, at(10));
    EXPECT_EQ(third->start, at(9));
    for (const auto& sub : {*first, *second, *third}) {
        EXPECT_EQ(sub.parentId, QStringLiteral("p"));
        EXPECT_EQ(row(sub.id), sub);
    }
    // The parent holds its own lane; the first sub-task holds B at 9:00.
    EXPECT_EQ(first->trackId, QStringLiteral("B"));
    EXPECT_FALSE(first->unscheduled);
    // At 9:00 both lanes are taken, so the third sub-task is left unscheduled and keeps the
    // default lane.
    EXPECT_TRUE(third->unscheduled);
    EXPECT_EQ(third->trackId, QStringLiteral("default"));
    // Counts the three creations. The links made right after them do not add to it.
    EXPECT_EQ(learning->created, 3);

    // Two steps each: the link, then the creation.
    EXPECT_EQ(undo->undoCount(), 6);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Set parent"));
    // The first undo takes back just the link and leaves a task without a parent. The second
    // removes the task itself.
    wait(undo->undo());
    EXPECT_FALSE(row(third->id)->parentId);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Create block"));
    wait(undo->undo());
    EXPECT_FALSE(row(third->id));

    putChild("child", "p", at(11), at(12));
    // A task that has a parent cannot take sub-tasks. The count of 4 is the 6 from before less the
    // two undone, so this refusal comes before anything is created.
    EXPECT_FALSE(wait(repo->addSubtask("child", QStringLiteral("Too deep"))));
    EXPECT_FALSE(wait(repo->addSubtask("missing", QStringLiteral("x"))));
    EXPECT_EQ(undo->undoCount(), 4);
}

TEST_F(SubtasksTest, ProgressOfSubtasksAndOfSplitTasks)
{
    put("p", at(9), at(10));
    // Without sub-tasks there is no progress to show, which is kept apart from 0 of some number.
    EXPECT_EQ(wait(repo->subtaskProgress("p")), std::nullopt);
    auto done = putChild("s1", "p", at(9), at(10));
    done.state = "completed";
    put(done);
    putChild("s2", "p", at(10), at(11));
    putChild("s3", "p", at(11), at(12));
    EXPECT_EQ(wait(repo->subtaskProgress("p")), (TaskRepository::SubtaskProgress{1, 3}));

    // Encodes start and end pairs in the stored form of completed segments.
    auto segments = [](std::initializer_list<std::pair<DateTime, DateTime>> spans) {
        QList<models::CompletedSegment> out;
        for (const auto& s : spans)
            out.append({s.first, s.second});
        return models::encodeCompletedSegments(out);
    };
    auto partA = block("r1", at(9), at(10));
    partA.completedSegmentsJson = segments({{at(9), at(9, 30)}});
    put(partA);
    auto partB = block("r2", at(13), at(13, 30));
    // Ties r2 to the task of r1. Together they plan 60 + 30 minutes and have done 30 + 15, so the
    // progress is 45 / 90 = 0.5.
    partB.rootTaskId = "r1";
    partB.completedSegmentsJson = segments({{at(13), at(13, 15)}});
    put(partB);
    EXPECT_DOUBLE_EQ(wait(repo->rootTaskProgress("r1")), 0.5);

    auto over = block("o", at(9), at(10));
    // Three hours done on a plan of one would give 3.0, and the result is capped at 1.0.
    over.completedSegmentsJson = segments({{at(9), at(12)}});
    put(over);
    EXPECT_DOUBLE_EQ(wait(repo->rootTaskProgress("o")), 1.0);
    auto unplanned = block("z", at(9), at(10));
    // With nothing planned the result is 0.0 instead of a division by zero, and an unknown root
    // gives the same.
    unplanned.originalPlannedSeconds = 0;
    put(unplanned);
    EXPECT_DOUBLE_EQ(wait(repo->rootTaskProgress("z")), 0.0);
    EXPECT_DOUBLE_EQ(wait(repo->rootTaskProgress("none")), 0.0);
}

TEST_F(SubtasksTest, RowsJoinOnlyACollection)
{
    put("plain", at(9), at(10));
    EXPECT_FALSE(wait(repo->addRow("plain", QStringLiteral("Row"))));
    EXPECT_FALSE(wait(repo->addRow("missing", QStringLiteral("Row"))));
    // The parent is checked before the row is made, so both refusals leave just the plain task.
    EXPECT_EQ(rows().size(), 1);

    putCollection("table");
    const auto first = wait(repo->addRow("table", QStringLiteral("First")));
    // Puts a minute between the two additions, so they do not happen at the same moment. The rows
    // are then expected in the order they were added.
    clock.fixed().advance(Duration::fromMinutes(1));
    const auto second = wait(repo->addRow("table", QStringLiteral("Second")));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->unscheduled);
    EXPECT_EQ(first->parentId, QStringLiteral("table"));
    EXPECT_EQ(row(first->id), first);
    QStringList ids;
    for (const auto& r : wait(repo->rowsOf("table")))
        ids.append(r.id);
    EXPECT_EQ(ids, (QStringList{first->id, second->id}));

    // A collection filed under another task cannot take rows: the new task
    // goes to the trash.
    auto nested = block("nestedTable", at(9), at(10));
    nested.collectionJson = models::Collection{}.encode();
    nested.parentId = "plain";
    put(nested);
    // Two steps are expected on top of this count: the new task is created, the link to a
    // collection that has a parent itself is refused, and the task is deleted again. The link
    // leaves no step of its own.
    const auto before = undo->undoCount();
    EXPECT_FALSE(wait(repo->addRow("nestedTable", QStringLiteral("Lost"))));
    const auto trash = wait(db->getDeletedBlocks());
    ASSERT_EQ(trash.size(), 1);
    EXPECT_EQ(trash[0].title, QStringLiteral("Lost"));
    // The trashed task has no parent, as it was never linked to the collection.
    EXPECT_FALSE(trash[0].parentId);
    EXPECT_EQ(undo->undoCount(), before + 2);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Delete block"));
}

TEST_F(SubtasksTest, FieldsAreAddedOnce)
{
    putCollection("t");
    EXPECT_FALSE(wait(repo->addField("t", QStringLiteral("   "))));
    // The name is trimmed, runs of spaces become one and letters are lowered, which gives "due
    // date".
    const auto added = wait(repo->addField("t", QStringLiteral("  Due   Date ")));
    ASSERT_TRUE(added);
    EXPECT_EQ(collectionOf("t").fields, QStringList{"due date"});
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Collection"));
    // Becomes the same name once lowered, so the row comes back as it was and the undo count stays
    // at 1.
    const auto again = wait(repo->addField("t", QStringLiteral("DUE DATE")));
    EXPECT_EQ(again, row("t"));
    EXPECT_EQ(collectionOf("t").fields, QStringList{"due date"});
    EXPECT_EQ(undo->undoCount(), 1);

    put("plain", at(9), at(10));
    EXPECT_FALSE(wait(repo->addField("plain", QStringLiteral("x"))));
    // Adding a field must not turn a plain task into a collection.
    EXPECT_FALSE(row("plain")->collectionJson);
}

TEST_F(SubtasksTest, ComputedColumnsValidateAndStopAtSix)
{
    models::Collection collection;
    // "price" is known as a field of the collection, while "qty" is known just as a property of
    // one of its rows. A formula may use both.
    collection.fields = {"price"};
    putCollection("t", collection);
    auto cell = block("r", at(9), at(10));
    cell.parentId = "t";
    cell.propertiesJson = models::TaskProperty::encode({{"qty", "3"}});
    put(cell);

    // Row properties count as known names; unknown names do not.
    EXPECT_TRUE(wait(repo->addComputedColumn("t", QStringLiteral(" Total "), QStringLiteral(" price * qty "))));
    EXPECT_EQ(collectionOf("t").computed, (QList<models::ComputedColumn>{{"total", "price * qty"}}));
    // The refusals in turn: a name nobody knows, a formula that uses no name at all, one that
    // breaks off after the operator, and a blank column name.
    EXPECT_FALSE(wait(repo->addComputedColumn("t", QStringLiteral("Bad"), QStringLiteral("price * weight"))));
    EXPECT_FALSE(wait(repo->addComputedColumn("t", QStringLiteral("Bad"), QStringLiteral("2 * 3"))));
    EXPECT_FALSE(wait(repo->addComputedColumn("t", QStringLiteral("Bad"), QStringLiteral("price *"))));
    EXPECT_FALSE(wait(repo->addComputedColumn("t", QStringLiteral(" "), QStringLiteral("price"))));

    // Same name: replaced in place of a new column.
    EXPECT_TRUE(wait(repo->addComputedColumn("t", QStringLiteral("total"), QStringLiteral("price + qty"))));
    // Still one entry: the new formula took the place of the old one.
    EXPECT_EQ(collectionOf("t").computed, (QList<models::ComputedColumn>{{"total", "price + qty"}}));

    // Adds c2 to c6, which together with "total" makes the six columns allowed.
    for (int i = 2; i <= 6; ++i)
        EXPECT_TRUE(wait(repo->addComputedColumn("t", QStringLiteral("c%1").arg(i), QStringLiteral("price"))));
    ASSERT_EQ(collectionOf("t").computed.size(), 6);
    const auto full = row("t");
    const auto steps = undo->undoCount();
    EXPECT_FALSE(wait(repo->addComputedColumn("t", QStringLiteral("seventh"), QStringLiteral("price"))));
    // At the limit even replacing an existing column is refused, so the check for six comes before
    // the one for an equal name.
    EXPECT_FALSE(wait(repo->addComputedColumn("t", QStringLiteral("total"), QStringLiteral("qty"))));
    EXPECT_EQ(row("t"), full);
    EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(SubtasksTest, AttachmentsAndVoiceNotesReachEveryPart)
{
    put("a", at(9), at(10));
    auto part = block("a2", at(11), at(12));
    // Makes a2 a further part of the same task as a.
    part.rootTaskId = "a";
    put(part);
    // The paths are stored in the order given, not sorted, and reach the other part too.
    const auto changed = wait(repo->setAttachments("a", {"/x/2.png", "/x/1.png"}));
    ASSERT_TRUE(changed);
    EXPECT_EQ(models::TaskBlockX::attachments(*row("a2")), (QStringList{"/x/2.png", "/x/1.png"}));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Update attachments"));
    // Goes in through the later part and must reach the first, so it does not matter which part is
    // named.
    wait(repo->setVoiceNote("a2", QStringLiteral("/v/1.m4a")));
    EXPECT_EQ(row("a")->voiceNotePath, QStringLiteral("/v/1.m4a"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Update voice note"));
    // An empty path takes the voice note off all parts.
    wait(repo->setVoiceNote("a", std::nullopt));
    EXPECT_FALSE(row("a2")->voiceNotePath);
    EXPECT_FALSE(wait(repo->setAttachments("missing", {})));
}

TEST_F(SubtasksTest, StoredFilesListEveryReferenceLatestTaskFirst)
{
    const QString photo = writeFile("attachments/photo.png", QByteArray(512, 'x'));
    const QString clip = writeFile("voice/clip.m4a", QByteArray(10, 'v'));

    auto early = block("early", at(8), at(9));
    // A blank title is listed as "Untitled task". The second attachment points to no file on disk,
    // and it is still listed, just without a size.
    early.title = "  ";
    early.attachmentsJson = models::encodeAttachments({photo, "/nowhere/lost.pdf"});
    early.voiceNotePath = clip;
    put(early);

    // Page 2 holds a frame with a file block nested inside it.
    auto late = block("late", at(14), at(15));
    late.title = " Report ";
    models::PageBlock frame = fileBlock("frame", models::PageBlockKind::frame, {});
    // Only the first link counts as a file, so "extra" gives no entry, and neither does the block
    // whose link is blank.
    frame.children = {fileBlock("nestedFile", models::PageBlockKind::file, {photo, "extra"}),
                      fileBlock("blankFile", models::PageBlockKind::file, {"  "})};
    models::BlockPage page;
    page.id = "p0";
    page.blocksJson = models::PageLayout{{frame}, {}}.encode();
    late.additionalPagesJson = models::encodeAdditionalPages({page});
    late.pageBlocksJson = models::encodePageBlocks({fileBlock("clip1", models::PageBlockKind::voiceClip, {clip})});
    put(late);

    auto gone = block("gone", at(20), at(21));
    gone.attachmentsJson = models::encodeAttachments({photo});
    gone.deleted = true;
    put(gone);

    const auto files = wait(repo->storedFiles());
    // Two entries from "late", the nested file and the voice clip, and three from "early", two
    // attachments and the voice note. The task in the trash adds none.
    ASSERT_EQ(files.size(), 5);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(files[i].taskId, QStringLiteral("late"));
        EXPECT_EQ(files[i].taskTitle, QStringLiteral("Report"));
    }
    // Looked up by block id, because the order of the two entries inside "late" is left open here.
    const StoredFile* nested = nullptr;
    for (const auto& f : files)
        if (f.pageBlockId == QStringLiteral("nestedFile"))
            nested = &f;
    ASSERT_TRUE(nested);
    // The task's own page is number 1, so the first additional page is number 2.
    EXPECT_EQ(nested->pageNumber, 2);
    EXPECT_EQ(nested->path, photo);
    EXPECT_EQ(nested->kind, StoredFileKind::attachment);
    EXPECT_EQ(nested->sizeBytes, 512);

    const auto voiceClip = std::find_if(files.cbegin(), files.cend(),
                                        [](const StoredFile& f) { return f.pageBlockId == QStringLiteral("clip1"); });
    // Must stop the test here, since the lines below dereference the iterator.
    ASSERT_NE(voiceClip, files.cend());
    EXPECT_EQ(voiceClip->kind, StoredFileKind::voiceNote);
    EXPECT_EQ(voiceClip->pageNumber, 1);

    // The earlier task comes last, with its attachments in stored order and the voice note after
    // them.
    EXPECT_EQ(files[2].taskTitle, QStringLiteral("Untitled task"));
    EXPECT_EQ(files[2].path, photo);
    EXPECT_EQ(files[2].trackId, QStringLiteral("default"));
    EXPECT_EQ(files[2].time, at(8));
    // An attachment of the task itself lies on no page, so it has no page number.
    EXPECT_FALSE(files[2].pageNumber);
    EXPECT_EQ(files[3].path, QStringLiteral("/nowhere/lost.pdf"));
    EXPECT_FALSE(files[3].sizeBytes);
    EXPECT_EQ(files[4].kind, StoredFileKind::voiceNote);
    EXPECT_EQ(files[4].sizeBytes, 10);
}

TEST_F(SubtasksTest, DetachingDropsOnlyTheReferenceStillThere)
{
    const QString photo = writeFile("attachments/photo.png", "png");
    auto task = block("t", at(9), at(10));
    // The photo is listed twice on purpose: detaching takes away one copy and leaves the other.
    task.attachmentsJson = models::encodeAttachments({"/a", photo, photo});
    task.voiceNotePath = "/v/new.m4a";
    models::PageBlock frame = fileBlock("frame", models::PageBlockKind::frame, {});
    frame.children = {fileBlock("f", models::PageBlockKind::file, {photo, "more"})};
    models::BlockPage page;
    page.id = "p0";
    // A hidden section is set here so that the test can see the page edit keep it.
    page.blocksJson = models::PageLayout{{frame}, {models::PageSection::comments}}.encode();
    task.additionalPagesJson = models::encodeAdditionalPages({page});
    put(task);

    // The last three values are the size, the page number and the block id. Empty page and block
    // values mean that the reference is in the task's own list.
    StoredFile attachment{photo, StoredFileKind::attachment, "t", "Task t", "default", at(9), {}, {}, {}};
    wait(repo->detachFile(attachment));
    EXPECT_EQ(models::TaskBlockX::attachments(*row("t")), (QStringList{"/a", photo}));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Update attachments"));

    // A voice note that was replaced since the listing stays.
    StoredFile staleVoice{"/v/old.m4a", StoredFileKind::voiceNote, "t", "Task t", "default", at(9), {}, {}, {}};
    // The path must still match the stored one, so an entry from an old listing cannot remove a
    // newer recording.
    wait(repo->detachFile(staleVoice));
    EXPECT_EQ(row("t")->voiceNotePath, QStringLiteral("/v/new.m4a"));
    auto voice = staleVoice;
    voice.path = "/v/new.m4a";
    wait(repo->detachFile(voice));
    EXPECT_FALSE(row("t")->voiceNotePath);

    // With a page and a block id, the reference is searched in block f on page 2, inside its
    // frame.
    StoredFile inBlock{photo, StoredFileKind::attachment, "t", "Task t", "default", at(9), {}, 2, QStringLiteral("f")};
    wait(repo->detachFile(inBlock));
    const auto pages = models::TaskBlockX::additionalPages(*row("t"));
    const auto layout = models::PageLayout::decode(pages[0].blocksJson);
    ASSERT_EQ(layout.blocks.size(), 1);
    // The whole link list is emptied, "more" included, and the block itself stays on the page.
    EXPECT_TRUE(layout.blocks[0].children[0].links.isEmpty());
    EXPECT_EQ(layout.hidden, QList<models::PageSection>{models::PageSection::comments});
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Edit page"));
    // Detaching drops the reference but leaves the file on disk.
    EXPECT_TRUE(QFile::exists(photo));

    // Detaching the same reference again, or one of an unknown task, finds nothing to change and
    // so adds no undo step.
    const auto steps = undo->undoCount();
    wait(repo->detachFile(inBlock));
    auto elsewhere = inBlock;
    elsewhere.taskId = "missing";
    wait(repo->detachFile(elsewhere));
    EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(SubtasksTest, VoiceStorageCountsTheFolderItself)
{
    // Before any voice file is written the answer is zero bytes in zero files, not an error.
    EXPECT_EQ(wait(repo->voiceStorageUsage()), (TaskRepository::StorageUsage{0, 0}));
    writeFile("voice/a.m4a", QByteArray(100, 'a'));
    writeFile("voice/b.m4a", QByteArray(23, 'b'));
    // Lies in a subfolder and is left out: the result is 100 + 23 = 123 bytes in 2 files.
    writeFile("voice/old/c.m4a", QByteArray(1000, 'c'));
    EXPECT_EQ(wait(repo->voiceStorageUsage()), (TaskRepository::StorageUsage{123, 2}));
}

} // namespace
