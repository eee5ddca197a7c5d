// The files sheet over the app's repository on a temporary database and
// real files in a temporary folder: rows and filters, a missing file, the
// removal that leaves the disk alone, the way to a task (in the trash too),
// the tray section; and the file viewer's previews of each kind.
#include "widgets/app_scope_fixture.h"

#include "models/tasks/task_block_x.h"
#include "platform/docs/pdf_writer.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/atmosphere/canvas_video_provider.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/workspace_state.h"
#include "support/fake_clip_player.h"
#include "support/fake_video_player.h"
#include "support/pdf_tools.h"
#include "widgets/palette/file_viewer.h"
#include "widgets/palette/files_sheet.h"
#include "widgets/palette/sheet_pieces.h"
#include "widgets/views/dialog_frame.h"
#include "widgets/views/painted_area.h"

#include <QPointer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace tavrin::widgets::palette {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Makes the parent folders too. The file is closed when f goes out of scope, so the caller gets
// the path of a complete file. A failed open is only recorded, as ASSERT cannot be used in a
// function that returns a value.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QStringList names(const QList<models::StoredFile>& files)
{
    QStringList out;
    for (const auto& f : files)
        out.append(f.name());
    return out;
}

// Gives each test the app's scope with fake sound and video players, a shown host window and a
// temporary folder. Tests fill the database through task(), open the sheet or a viewer over the
// host, and then act on the widgets directly.
class FilesSheetTest : public test::AppScopeTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        // Each factory hands over ownership of its fake and keeps a plain pointer, so a test can
        // drive and question the player the viewer uses. A later player replaces the pointer.
        return {state::clipPlayerFactoryProvider.overrideWithValue([this] {
                    auto player = std::make_unique<test::FakeClipPlayer>();
                    clip = player.get();
                    return std::unique_ptr<media::ClipPlayer>(std::move(player));
                }),
                state::canvasVideoPlayerFactoryProvider.overrideWithValue([this] {
                    auto player = std::make_unique<test::FakeVideoPlayer>();
                    video = player.get();
                    return std::unique_ptr<media::VideoPlayer>(std::move(player));
                })};
    }
    void SetUp() override
    {
        test::AppScopeTest::SetUp();
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    }
    void TearDown() override
    {
        // Dialogs are top-level windows, so one left open by a test is deleted here, before the
        // base class takes down the scope. topLevelWidgets() returns a list of its own, which
        // deleting a widget does not change.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<views::DialogFrame*>(w))
                delete w;
        test::AppScopeTest::TearDown();
    }
    QString file(const char* name, qint64 size) { return writeFile(dir.filePath(s(name)), QByteArray(size, 'x')); }

    // Stores a task of one hour whose files are given as paths. Nothing checks that a path exists,
    // which is how a test gets a missing file. The lane is "default" unless named.
    data::TaskBlock task(const char* id, const char* title, const DateTime& start, QStringList attachments,
                         std::optional<QString> voice = std::nullopt, const char* lane = "default")
    {
        data::TaskBlock t = block(s(id), start, start + Duration::fromHours(1));
        t.title = s(title);
        t.trackId = s(lane);
        t.attachmentsJson = models::encodeAttachments(attachments);
        t.voiceNotePath = voice;
        put(t);
        return t;
    }

    FilesSheet* open()
    {
        auto* sheet = new FilesSheet(host);
        // The palette's result is not awaited here, because the sheet is to stay open for the
        // test. The helper waits for pending() to clear instead, so the rows can be read on
        // return.
        fireAndLog(s("files"), openPalette(host, sheet));
        EXPECT_TRUE(test::waitUntil([&] { return !sheet->pending(); }));
        test::drainEvents(5);
        return sheet;
    }
    // Finds the viewer through the visible top-level windows, so a dialog that is closed but not
    // yet deleted does not count. Returns null when none is open.
    FileViewer* viewer()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = w->findChild<FileViewer*>(); v && w->isVisible())
                return v;
        return nullptr;
    }
    FileViewer* view(const QString& path)
    {
        fireAndLog(s("viewer"), showFileViewer(host, path));
        test::drainEvents(5);
        FileViewer* v = viewer();
        EXPECT_TRUE(v);
        // The null check in the lambda keeps a viewer that never opened from crashing the wait.
        // The helper then returns null, so callers assert on the result before using it.
        EXPECT_TRUE(test::waitUntil([&] { return v && !v->pending(); }));
        return v;
    }

    QTemporaryDir dir;
    // Borrowed from the factories above: null until a player is made, and dangling once its owner
    // deletes it.
    test::FakeClipPlayer* clip = nullptr;
    test::FakeVideoPlayer* video = nullptr;
};

TEST_F(FilesSheetTest, ListsFilterAndReadTheRows)
{
    const QString photo = file("IMG_2041.jpg", 24576);
    task("trip", "Trip plan", DateTime::local(2024, 12, 14, 9), {photo, file("map.png", 10), file("wave.gif", 10)});
    task("zip", "Archive", DateTime::local(2024, 12, 1, 9), {file("backup.zip", 2000)});
    // The voice note's path is never written to disk, which makes it the missing file of this
    // test.
    task("mum", "Call mum", DateTime::local(2025, 3, 3, 9), {}, dir.filePath(s("voice/gone.m4a")));
    FilesSheet* sheet = open();

    // Latest task start first.
    EXPECT_EQ(names(sheet->shownFiles()),
              (QStringList{s("gone.m4a"), s("IMG_2041.jpg"), s("map.png"), s("wave.gif"), s("backup.zip")}));
    EXPECT_FALSE(sheet->laneChips()->isVisibleTo(sheet)) << "one lane: no lane chips";

    // Query and kind must both match. The last case shows it: "wave" finds wave.gif by name, but
    // that is an image, so asking for pdfText leaves nothing. "img_20" finds IMG_2041.jpg, so case
    // does not count.
    struct Case {
        const char* query;
        std::optional<models::PreviewKind> kind;
        QStringList shown;
    } cases[] = {
        // By the task's title when the name does not have it.
        {"trip", std::nullopt, {s("IMG_2041.jpg"), s("map.png"), s("wave.gif")}},
        {"img_20", std::nullopt, {s("IMG_2041.jpg")}},
        {"", models::PreviewKind::image, {s("IMG_2041.jpg"), s("map.png"), s("wave.gif")}},
        {"", models::PreviewKind::none, {s("backup.zip")}},
        {"", models::PreviewKind::audio, {s("gone.m4a")}},
        {"wave", models::PreviewKind::pdfText, {}},
    };
    for (const Case& c : cases) {
        // Both filters are set for every case, an empty query or no kind included, so nothing
        // carries over from the case before.
        sheet->setQuery(s(c.query));
        sheet->setKindFilter(c.kind);
        EXPECT_EQ(names(sheet->shownFiles()), c.shown) << c.query;
        EXPECT_EQ(sheet->emptyMessage(), c.shown.isEmpty() ? s("Nothing matches that.") : QString()) << c.query;
    }
    sheet->setQuery({});
    sheet->setKindFilter(models::PreviewKind::image);
    EXPECT_TRUE(sheet->kindChips()->chips()[1].on);
    sheet->kindChips()->chips()[0].tap();
    EXPECT_TRUE(sheet->kindChips()->chips()[0].on) << "Everything clears the kind";
    EXPECT_EQ(sheet->shownFiles().size(), 5);

    const views::Look& look = sheet->look();
    // Row 1 is the photo, as row 0 is the later voice note. Its 24576 bytes are 24 * 1024, hence
    // 24 KB.
    const FileRowParts present = fileRowParts(sheet->shownFiles()[1], look);
    EXPECT_EQ(present.subtitle, s("File \u00b7 24 KB \u00b7 Trip plan \u00b7 Dec 14"));
    EXPECT_TRUE(present.present);
    EXPECT_EQ(present.titleInk, look.colors.text);
    const FileRowParts missing = fileRowParts(sheet->shownFiles()[0], look);
    EXPECT_EQ(missing.subtitle, s("Voice note \u00b7 missing \u00b7 Call mum \u00b7 Mar 3"));
    EXPECT_FALSE(missing.present);
    EXPECT_EQ(missing.subtitleInk, look.colors.danger);
    EXPECT_EQ(missing.iconInk, look.colors.danger);
    EXPECT_EQ(missing.titleInk, look.colors.textFaint);

    // A missing file neither opens nor shows on disk.
    sheet->openRow(0);
    sheet->revealRow(0);
    // Nothing is expected to happen, so there is no condition to wait for. The drain gives a
    // viewer opened by mistake time to appear.
    test::drainEvents(10);
    EXPECT_EQ(viewer(), nullptr);
    EXPECT_TRUE(sheet->isOpen());
    // A present one opens the viewer above the sheet, which stays.
    sheet->openRow(1);
    test::drainEvents(10);
    ASSERT_TRUE(viewer());
    EXPECT_EQ(viewer()->path(), photo);
    EXPECT_TRUE(sheet->isOpen());
}

TEST_F(FilesSheetTest, NoFilesAndLaneChips)
{
    lane(s("work"), 1);
    lane(s("home"), 2);
    lane(s("shared"), 3, s("space-1"));
    FilesSheet* sheet = open();
    EXPECT_EQ(sheet->emptyMessage(),
              s("No files yet.\n\nAnything you attach to a task, and every voice note, shows up here."));
    sheet->setQuery(s("anything"));
    // With no files at all the first message stays, whatever the query. The one about no match is
    // for a list that has files.
    EXPECT_TRUE(sheet->emptyMessage().startsWith(s("No files yet.")));
    // Reads the chips afresh at each call, because the lanes can arrive after the sheet has
    // opened.
    const auto chips = [&] {
        QStringList out;
        for (const auto& chip : sheet->laneChips()->chips())
            out.append(chip.label);
        return out;
    };
    ASSERT_TRUE(test::waitUntil([&] {
        test::drainEvents(2);
        return !chips().isEmpty();
    }));
    // The lanes of a shared space are not the user's own.
    EXPECT_FALSE(chips().contains(s("shared")));
    // mid() yields an empty list when there is no chip, so a failure here is reported instead of
    // reading past the end.
    EXPECT_EQ(chips().mid(0, 1), QStringList{s("All lanes")});
    EXPECT_TRUE(chips().contains(s("work")) && chips().contains(s("home")));
    sheet->setLaneFilter(s("work"));
    EXPECT_TRUE(sheet->laneChips()->chips()[chips().indexOf(s("work"))].on);
}

TEST_F(FilesSheetTest, RemovingLeavesTheDiskAndGoingFindsTrashedTasks)
{
    const QString kept = file("notes.txt", 100);
    const QString other = file("plan.pdf", 100);
    task("a", "Alpha", at(9), {kept});
    task("b", "Beta", at(11), {other});
    FilesSheet* sheet = open();
    ASSERT_EQ(names(sheet->shownFiles()), (QStringList{s("plan.pdf"), s("notes.txt")}));
    // Row 1 is notes.txt: Beta starts at 11 and Alpha at 9, and the later start comes first.
    sheet->removeRow(1);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->pending() && sheet->shownFiles().size() == 1; }));
    EXPECT_TRUE(QFile::exists(kept));
    // The file stays on disk, so the removal has to show in the stored task, which is read back
    // from the database.
    EXPECT_TRUE(models::TaskBlockX::attachments(*row(s("a"))).isEmpty());

    // A task gone from the database: nothing, the sheet stays.
    wait(db->run([](sql::Executor& e) { e.exec(QStringLiteral("DELETE FROM task_blocks WHERE id = 'b'")); }));
    sheet->goToTask(0);
    test::drainEvents(20);
    EXPECT_TRUE(sheet->isOpen());
    EXPECT_TRUE(c().read(state::selectionProvider).ids.isEmpty());

    // One in the trash is found and selected.
    task("c", "Gamma", at(12), {other});
    sheet->setQuery({});
    sheet->close();
    test::drainEvents(10);
    // The new task is stored after the first sheet was filled, so a fresh sheet is opened to list
    // it. It shares plan.pdf with the deleted Beta, yet the name shows once, as only Gamma still
    // has it.
    sheet = open();
    ASSERT_EQ(names(sheet->shownFiles()), QStringList{s("plan.pdf")});
    // Deleted only after the sheet has read its rows, so row 0 still leads to the task when
    // goToTask() looks for it.
    test::await(c().read(state::taskRepositoryProvider)->deleteBlock(s("c")));
    sheet->goToTask(0);
    // The sheet may be deleted as it closes. The QPointer turns null in that case, and either
    // outcome counts as closed.
    ASSERT_TRUE(test::waitUntil([p = QPointer(sheet)] { return !p || !p->isOpen(); }));
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{s("c")});
}

TEST_F(FilesSheetTest, TheTraySectionListsAndSchedules)
{
    for (int i = 0; i < 9; ++i) {
        data::TaskBlock t = block(s("tray%1").arg(i), at(9), at(10));
        // The first title is only spaces. The task must still be counted, so the header says 9.
        t.title = i == 0 ? s("  ") : s("Tray %1").arg(i);
        t.unscheduled = true;
        put(t);
    }
    FilesSheet* sheet = open();
    // The section is not taken to be visible as soon as the files are ready. Each try drains
    // events first, so that the tray's own tasks can arrive.
    ASSERT_TRUE(test::waitUntil([&] {
        test::drainEvents(2);
        return sheet->findChild<QWidget*>(s("TraySection"))->isVisibleTo(sheet);
    }));
    auto* tray = sheet->findChild<QWidget*>(s("TraySection"));
    const QLabel* header = nullptr;
    // The header is found by how its text begins, so a wrong count fails the comparison below with
    // both texts shown, and not the search.
    for (QLabel* label : tray->findChildren<QLabel*>())
        if (label->text().startsWith(s("UNSCHEDULED")))
            header = label;
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), s("UNSCHEDULED \u00b7 9"));
    auto* list = tray->findChild<views::PaintedArea*>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->height(), 140) << "nine rows scroll within 140 px";

    sheet->scheduleTrayTask(s("tray3"));
    ASSERT_TRUE(test::waitUntil([p = QPointer(sheet)] { return !p || !p->isOpen(); }));
    const auto placed = row(s("tray3"));
    ASSERT_TRUE(placed);
    EXPECT_FALSE(placed->unscheduled);
    EXPECT_EQ(c().read(state::selectionProvider).ids, QStringList{s("tray3")});
    // The view should centre on the middle of the placed task, not on its start. The length comes
    // from the stored row, so the check does not depend on it: one hour would put the centre 30
    // minutes in.
    const Duration half = Duration::fromMicroseconds((placed->end - placed->start).inMicroseconds() / 2);
    EXPECT_EQ(c().read(state::timelineViewportProvider).centerTime(), placed->start + half);
}

// A long list of files below does not squeeze the tray: its list grows to
// 140 px before it scrolls, and the files' list scrolls in what is left.
TEST_F(FilesSheetTest, TheTrayKeepsItsHeightOverALongFileList)
{
    // Each task lies a day before the last, so the list has thirty separate starts. The temporary
    // byte array behind constData() lives until the call ends, long enough for task() to copy the
    // id.
    for (int i = 0; i < 30; ++i)
        task(QString::number(i).toUtf8().constData(), "Trip plan", at(9).addDays(-i), {file("a.txt", 10)});
    // Rows are 36 px high, so two tasks need 72 px and show in full, while six would need 216 and
    // stop at 140. The second round writes tray0 and tray1 again under the same ids.
    for (const int count : {2, 6}) {
        for (int i = 0; i < count; ++i) {
            data::TaskBlock t = block(s("tray%1").arg(i), at(9), at(10));
            t.title = s("Tray %1").arg(i);
            t.unscheduled = true;
            put(t);
        }
        FilesSheet* sheet = open();
        auto* tray = sheet->findChild<QWidget*>(s("TraySection"));
        // Being visible is not enough, since the list can still have no height before its first
        // layout.
        ASSERT_TRUE(test::waitUntil([&] {
            test::drainEvents(2);
            return tray->isVisibleTo(sheet) && tray->findChild<views::PaintedArea*>()->height() > 0;
        }));
        test::drainEvents(10);
        auto* list = tray->findChild<views::PaintedArea*>();
        EXPECT_EQ(list->height(), std::min(count * 36, 140)) << count << " tray tasks";
        EXPECT_LE(sheet->height(), 460);
        // Closes this round's sheet, so the next one opens a new sheet that reads the larger tray.
        paletteOverlayOf(host)->dismiss();
        test::drainEvents(5);
    }
}

TEST(FileViewerText, CutsAtTheCharacterLimitAndRefusesBadBytes)
{
    QTemporaryDir dir;
    const QByteArray limit(kMostTextChars, 'a');
    // A three-byte sequence that the byte limit cuts in two.
    QByteArray cutSequence(kMostTextBytes - 1, 'b');
    // The byte limit falls right after \xE2, leaving the first byte of three at the end of what is
    // read. That must pass as a cut and not as a bad byte, so the preview shows text and the
    // ellipsis.
    cutSequence += "\xE2\x82\xAC tail";
    // Exactly the limit gets no ellipsis, one character more does. \xFF never occurs in UTF-8, and
    // a single one refuses the whole file: the good text before it is not shown either.
    struct Case {
        const char* what;
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"exactly the limit", limit, QString::fromLatin1(limit)},
        {"one more", limit + "a", QString::fromLatin1(limit) + s("\n\n\u2026")},
        {"a bad byte", QByteArray("fine\xFF then"), s("That file is not readable as text.")},
        {"cut at the byte limit", cutSequence, QString(kMostTextChars, QLatin1Char('b')) + s("\n\n\u2026")},
        {"utf-8", QByteArray("caf\xC3\xA9\n"), s("caf\u00e9\n")},
    };
    for (const Case& c : cases) {
        // Every case writes the same file, which WriteOnly empties first, so no bytes of a longer
        // case remain.
        const QString path = writeFile(dir.filePath(s("t.txt")), c.bytes);
        EXPECT_EQ(readTextPreview(path), c.shown) << c.what;
    }
    EXPECT_EQ(readTextPreview(dir.filePath(s("none.txt"))), s("That file is not readable as text."));
    // A folder exists but cannot be read as a file, and gets the same message as a missing one.
    EXPECT_EQ(readTextPreview(dir.path()), s("That file is not readable as text."));
}

TEST(FileViewerPdf, ReadsTheFirstTenPagesText)
{
    QTemporaryDir dir;
    docs::PdfDocumentWriter writer;
    for (int i = 1; i <= 12; ++i)
        writer.addPage(docs::PdfDocumentWriter::kA4Width, docs::PdfDocumentWriter::kA4Height)
            .text(72, 100, s("Page %1 text").arg(i), docs::PdfTextStyle{});
    const QString twelve = writeFile(dir.filePath(s("twelve.pdf")), writer.save());
    // Another reader sees the same text on the eleventh page.
    const test::ToolRun text = test::runTool(s("pdftotext"), {s("-f"), s("11"), s("-l"), s("11"), twelve, s("-")});
    EXPECT_TRUE(text.out.contains(s("Page 11 text"))) << text.err.toStdString();

    const QString shown = readPdfPreview(twelve);
    EXPECT_TRUE(shown.startsWith(s("Page 1 text"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(s("Page 10 text")));
    EXPECT_FALSE(shown.contains(s("Page 11 text")));
    EXPECT_TRUE(shown.endsWith(s("\n\n\u2026 (first 10 of 12 pages)"))) << shown.toStdString();

    docs::PdfDocumentWriter blank;
    // A page with a filled rectangle and no text stands for a scan. It is a valid PDF, so it gets
    // its own note and not the one for a broken file.
    blank.addPage(200, 200).fillRect(QRectF(10, 10, 50, 50), docs::PdfRgb{});
    const QString scan = writeFile(dir.filePath(s("scan.pdf")), blank.save());
    EXPECT_TRUE(readPdfPreview(scan).startsWith(s("No text in this one")));

    QFile whole(twelve);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // A reader starts from the trailer at a PDF's end, which the first third of the bytes does not
    // contain.
    const QString cut = writeFile(dir.filePath(s("cut.pdf")), bytes.left(bytes.size() / 3));
    EXPECT_EQ(readPdfPreview(cut), s("That PDF could not be read."));
    EXPECT_EQ(readPdfPreview(writeFile(dir.filePath(s("junk.pdf")), "not a pdf")), s("That PDF could not be read."));
}

// The smallest PNG whose header claims a size: IHDR and IEND only.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // The CRC-32 that PNG asks for, worked out bit by bit without a table. 0u - (c & 1u) is all
    // ones when the low bit is set and zero otherwise, so the polynomial is applied without a
    // branch.
    auto crc = [](const QByteArray& data) {
        quint32 c = 0xFFFFFFFFu;
        for (char ch : data) {
            // char may be signed, and without the cast a byte such as 0x89 would widen to
            // 0xFFFFFF89 and spoil the upper bits.
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // PNG stores its numbers with the high byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
    auto be = [](quint32 v) {
        QByteArray out(4, 0);
        for (int i = 0; i < 4; ++i)
            out[i] = char((v >> (24 - 8 * i)) & 0xFF);
        return out;
    };
    // The length counts the data alone, while the checksum covers the type and the data. Swapping
    // the two makes a reader reject the chunk.
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be(quint32(data.size())) + body + be(crc(body));
    };
    QByteArray ihdr = be(width) + be(height);
    // The length has to be given because the bytes contain zeros: from a plain C string QByteArray
    // would stop after two. Four bytes each of width and height and these five make the 13 that
    // IHDR must have.
    ihdr += QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           chunk("IEND", {});
}

TEST_F(FilesSheetTest, TheViewerShowsEachKindOrItsNote)
{
    // The sizes show the rounding: 2516582 / 1048576 is 2.4 MB with one decimal, and 1536 / 1024 =
    // 1.5 becomes a whole 2 KB. The huge picture is a tiny file that claims 400 million pixels,
    // about 1.6 GB at four bytes each.
    struct Case {
        const char* what;
        QString path;
        QString note; // "" for a preview of its own
    } cases[] = {
        {"gone", dir.filePath(s("gone.txt")), s("That file is not on this machine any more.")},
        {"zip", file("bundle.zip", 2516582), s("No preview for ZIP, 2.4 MB. It is still here, and Tavrin can still send it.")},
        {"no extension", file("README", 1536), s("No preview for this, 2 KB. It is still here, and Tavrin can still send it.")},
        {"huge png", writeFile(dir.filePath(s("huge.png")), pngHeader(20000, 20000)), s("That image could not be decoded.")},
        {"broken png", writeFile(dir.filePath(s("broken.png")), "not a picture"), s("That image could not be decoded.")},
    };
    for (const Case& c : cases) {
        FileViewer* v = view(c.path);
        ASSERT_TRUE(v) << c.what;
        EXPECT_EQ(v->shownText(), c.note) << c.what;
        // Deleting the window takes the viewer with it. Left open, it could be the one viewer()
        // finds for the next case.
        delete v->window();
        test::drainEvents(5);
    }

    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString png = dir.filePath(s("small.png"));
    ASSERT_TRUE(picture.save(png));
    FileViewer* v = view(png);
    auto* image = v->findChild<ImagePreview*>();
    ASSERT_TRUE(image);
    // Asks for far more than is allowed, so the result is the upper limit itself.
    image->zoomBy(100, QPointF(10, 10));
    EXPECT_DOUBLE_EQ(image->zoom(), 6) << "a picture smaller than the view zooms to 6×";
    delete v->window();

    v = view(writeFile(dir.filePath(s("code.py")), "print('hi')\n"));
    EXPECT_EQ(v->shownText(), s("print('hi')\n"));
    auto* text = v->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText(), s("print('hi')\n"));
    // Escape closes the viewer.
    QWidget* dialog = v->window();
    QTest::keyClick(dialog, Qt::Key_Escape);
    test::drainEvents(10);
    EXPECT_FALSE(viewer());
    Q_UNUSED(dialog);
}

TEST_F(FilesSheetTest, TheViewerPlaysASoundAndOpensAVideo)
{
    const QString wav = dir.filePath(s("tone.wav"));
    // sox makes a real sound file from no input, a sine of 440 Hz lasting 0.3 seconds. The tool
    // must be installed, or the test stops here with its error text.
    const test::ToolRun sox = test::runTool(s("sox"), {s("-n"), wav, s("synth"), s("0.3"), s("sine"), s("440")});
    ASSERT_EQ(sox.exitCode, 0) << sox.err.toStdString();
    FileViewer* v = view(wav);
    auto* audio = v->findChild<AudioPreview*>();
    ASSERT_TRUE(audio && clip);
    audio->toggle();
    EXPECT_TRUE(audio->playing());
    audio->toggle();
    EXPECT_FALSE(audio->playing());
    audio->toggle();
    clip->finishClip();
    EXPECT_FALSE(audio->playing()) << "back to play at the clip's end";
    audio->toggle();
    EXPECT_TRUE(audio->playing());
    // The toggles give play, pause and play. At the clip's end the state falls back to stopped, so
    // the fourth toggle loads the file again before it plays, where resuming from a pause does
    // not.
    EXPECT_EQ(clip->calls, (QStringList{s("load ") + wav, s("play"), s("pause"), s("play"), s("load ") + wav, s("play")}));
    delete v->window();
    test::drainEvents(5);

    // The 64 bytes are no real video. The fake player stands in for decoding, so only the path and
    // the calls matter.
    v = view(file("clip.mp4", 64));
    auto* preview = v->findChild<VideoPreview*>();
    ASSERT_TRUE(preview && video);
    ASSERT_TRUE(test::waitUntil([&] { return preview->opened(); }));
    // value(0) gives an empty string when nothing was called, so a missing open fails the
    // comparison and does not crash.
    EXPECT_EQ(video->calls.value(0), s("open ") + dir.filePath(s("clip.mp4")));
    preview->togglePlay();
    EXPECT_TRUE(video->playing());
    preview->toggleFullScreen();
    EXPECT_TRUE(v->window()->isFullScreen());
    preview->toggleFullScreen();
    EXPECT_FALSE(v->window()->isFullScreen());
    bool released = false;
    // Connected before the window is deleted, as the player is expected to go with it. The slot
    // runs inside the player's destructor, so the flag can be read at once without draining
    // events, and video must not be used after that.
    QObject::connect(video, &QObject::destroyed, [&released] { released = true; });
    delete v->window();
    EXPECT_TRUE(released) << "closing the viewer lets the player go";
}

} // namespace
} // namespace tavrin::widgets::palette
