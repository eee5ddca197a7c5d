// The picture, gallery, file and voice clip blocks: sizes, decoding at
// twice the height, the missing states, picking into the attachment store
// (an owner id with dots and slashes still lands there), and bad input
// that shows its missing state instead of failing.
#include "widgets/inspector/page_blocks/editors_fixture.h"

#include "exchange/fake_dialogs.h"
#include "platform/files/attachment_store.h"
#include "widgets/inspector/page_blocks/file_editors.h"
#include "widgets/inspector/voice_note_section.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace tavrin::widgets::page_blocks {
namespace {

using models::PageBlockKind;

TEST(FileRules, SizesOfPicturesAndThumbnails)
{
    // A height of zero or below counts as unset and becomes 220. Decoding takes twice the drawn
    // height, so 310 gives 620.
    const QList<std::tuple<double, double, int>> pictures{{0, 220, 440}, {-3, 220, 440}, {310, 310, 620}, {300, 300, 600}};
    for (const auto& [height, drawn, decoded] : pictures) {
        models::PageImage image;
        image.height = height;
        EXPECT_DOUBLE_EQ(files::pictureHeight(image), drawn) << height;
        EXPECT_EQ(files::decodeHeight(files::pictureHeight(image)), decoded) << height;
    }
    // Thumbnails are held between 80 and 160: 79 rises to 80 and 161 drops to 160. Zero means
    // unset and gives 160, not the lower bound.
    const QList<std::pair<double, double>> thumbs{{130, 130}, {79, 80}, {161, 160}, {0, 160}, {100, 100}, {40, 80}};
    for (const auto& [height, side] : thumbs)
        EXPECT_DOUBLE_EQ(files::thumbSize(height), side) << height;
    // The wording depends on where the path points: a file among the attachments is a copy, one
    // elsewhere is the user's original.
    EXPECT_EQ(files::missingText(QStringLiteral("/x/attachments/a.pdf")), QStringLiteral("Missing \u2014 this copy is gone"));
    EXPECT_EQ(files::missingText(QStringLiteral("/home/u/a.pdf")),
              QStringLiteral("Missing \u2014 the original has moved or been deleted"));
}

class FileEditors : public test::EditorTest {
protected:
    // The file is closed when f goes out of scope, so the bytes are on disk before an editor reads
    // the returned path.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // QImage::save takes the format from the suffix, so the name needs one such as .png.
    QString picture(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir.filePath(name);
        image.save(path);
        return path;
    }
    // Removed with the fixture, after TearDown has deleted the editors that read from it.
    QTemporaryDir dir;
    test::InstalledDialogs dialogs;
};

TEST_F(FileEditors, APictureDecodesAtTwiceItsHeightAndTextIsNoPicture)
{
    models::PageBlock b = block(PageBlockKind::image);
    b.image.path = picture(QStringLiteral("p.png"), QSize(800, 400));
    b.image.height = 310;
    ImageBlockEditor* e = show<ImageBlockEditor>(b);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->picture()->height(), 310);
    // The picture is not ready when the editor is shown, so its size is read after it has settled.
    ASSERT_TRUE(test::waitUntil([&] { return e->picture()->settled(); }));
    // Twice the height of 310 is 620, and the 2:1 shape of the 800 by 400 source gives 1240
    // across. The height rules even though the source is smaller.
    EXPECT_EQ(e->picture()->image().height(), 620);
    EXPECT_EQ(e->picture()->image().width(), 1240);

    models::PageBlock text = block(PageBlockKind::image, QStringLiteral("b2"));
    text.image.path = file(QStringLiteral("not.png"), "just some words");
    ImageBlockEditor* bad = show<ImageBlockEditor>(text);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->picture()->height(), 220);
    ASSERT_TRUE(test::waitUntil([&] { return bad->picture()->settled(); }));
    // The suffix says png but the content is text, so decoding ends in the missing state, at the
    // default height of 220.
    EXPECT_TRUE(bad->picture()->missing());
    // Paints the missing state once; the result is not looked at.
    bad->picture()->grab();

    models::PageBlock spaces = block(PageBlockKind::image, QStringLiteral("b3"));
    // A path of blanks counts as no path: the block offers the choose button instead of a missing
    // picture.
    spaces.image.path = QStringLiteral("   ");
    ImageBlockEditor* none = show<ImageBlockEditor>(spaces);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->chooseButton()->isVisible());
    EXPECT_FALSE(none->picture()->isVisible());
}

TEST_F(FileEditors, APickedPictureIsKeptInTheStoreUnderAnOddOwnerId)
{
    dialogs.fake->openAnswer = {picture(QStringLiteral("pick.png"), QSize(10, 10))};
    // The block's id becomes part of the stored file's name, so its dots and slashes could lead
    // out of the folder if they were taken as a path.
    ImageBlockEditor* e = show<ImageBlockEditor>(block(PageBlockKind::image, QStringLiteral("../../etc")));
    ASSERT_TRUE(e);
    test::await(e->pick());
    ASSERT_EQ(seen.size(), 1);
    const QString kept = seen.last().image.path;
    // Compares the direct parent folder, so a file in a subfolder of the store would fail too.
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QDir(AttachmentStore::folder()).absolutePath());
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(dialogs.fake->opens.last().title, QStringLiteral("Choose a picture"));
    EXPECT_FALSE(dialogs.fake->opens.last().multiple);

    dialogs.fake->openAnswer = {};
    test::await(e->pick());
    EXPECT_EQ(seen.size(), 1) << "a cancelled dialog changes nothing";
}

TEST_F(FileEditors, AGalleryAppendsThePickedPathsInOrderAndRemovesOne)
{
    const QString a = picture(QStringLiteral("a.png"), QSize(10, 10));
    const QString c = picture(QStringLiteral("c.png"), QSize(10, 10));
    // The empty path in the middle is skipped, and the other two keep their order and arrive in a
    // single report.
    dialogs.fake->openAnswer = {a, QString(), c};
    models::PageBlock b = block(PageBlockKind::gallery);
    b.image.height = 79;
    GalleryEditor* e = show<GalleryEditor>(b);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->chooseButton()->isVisible());
    test::await(e->pick());
    ASSERT_EQ(seen.size(), 1) << "one commit";
    ASSERT_EQ(seen.last().links.size(), 2);
    // A stored name is built as prefix, underscore, original name, dash and number, so "_a-" shows
    // which picture a link came from.
    EXPECT_TRUE(QFileInfo(seen.last().links[0]).fileName().contains(QStringLiteral("_a-")));
    EXPECT_TRUE(QFileInfo(seen.last().links[1]).fileName().contains(QStringLiteral("_c-")));
    ASSERT_EQ(e->thumbs().size(), 2);
    // The block's height of 79 is raised to the smallest thumbnail side.
    EXPECT_EQ(e->thumbs().first()->width(), 80);
    // Copied before the tap, because removing adds a report and seen.last() then means the shorter
    // list.
    const QStringList before = seen.last().links;
    e->thumbs().first()->removeButton()->tap();
    EXPECT_EQ(seen.last().links, QStringList{before[1]});
    EXPECT_TRUE(QFileInfo::exists(before[0])) << "the stored file stays";
}

TEST_F(FileEditors, AGalleryOfTwoThousandPathsShows)
{
    models::PageBlock b = block(PageBlockKind::gallery);
    for (int i = 0; i < 2000; ++i)
        b.links.append(QStringLiteral("/nowhere/%1.png").arg(i));
    GalleryEditor* e = show<GalleryEditor>(b);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->thumbs().size(), 2000);
    // Thumbnails are at least 80 wide, so at most six fit across 480 pixels and 2000 need at least
    // 334 rows. Even at 80 each that is 26,720 pixels, above the 16,000 asked for.
    EXPECT_GT(e->heightForWidth(480), 160 * 100);
    // Waits for the last thumbnail, with a long limit because 2000 paths have to be tried.
    ASSERT_TRUE(test::waitUntil([&] { return e->thumbs().last()->picture()->settled(); }, 20000));
    EXPECT_TRUE(e->thumbs().last()->picture()->missing());
}

TEST_F(FileEditors, AFileCardNamesTheFileAndSaysWhyItIsMissing)
{
    models::PageBlock win = block(PageBlockKind::file);
    // The name is what follows the last backslash, on any platform, and the dot inside it stays.
    win.links = {QStringLiteral("C:\\Users\\a\\q3.final.pdf")};
    win.title = QStringLiteral("cap");
    FileEditor* e = show<FileEditor>(win);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->card()->name(), QStringLiteral("q3.final.pdf"));
    EXPECT_FALSE(e->card()->exists());
    EXPECT_EQ(e->card()->missingLine(), QStringLiteral("Missing \u2014 the original has moved or been deleted"));

    models::PageBlock gone = block(PageBlockKind::file, QStringLiteral("b2"));
    // The path lies in the store's folder but no such file was made, so the card speaks of a lost
    // copy.
    gone.links = {AttachmentStore::folder() + QStringLiteral("/b2_gone-1.pdf")};
    FileEditor* e2 = show<FileEditor>(gone);
    ASSERT_TRUE(e2);
    EXPECT_EQ(e2->card()->missingLine(), QStringLiteral("Missing \u2014 this copy is gone"));
    // The part before the underscore and the number after the last dash are taken off, which
    // leaves q3.final and its suffix.
    gone.links = {AttachmentStore::folder() + QStringLiteral("/3f2a9c1e_q3.final-1746000000000.pdf")};
    FileEditor* e3 = show<FileEditor>(gone);
    ASSERT_TRUE(e3);
    EXPECT_EQ(e3->card()->name(), QStringLiteral("q3.final.pdf")) << "the file's own name, not the stored one";
    e2->card()->tap(); // does nothing while missing

    // Showing the three editors reported nothing, so this is the first report. Removing the file
    // clears the links and keeps the caption.
    e->card()->removeButton()->tap();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.last().links.isEmpty());
    EXPECT_EQ(seen.last().title, QStringLiteral("cap"));
    EXPECT_TRUE(e->chooseButton()->isVisible());

    // The same editor, now empty, takes a new file; its card has to switch from missing to
    // present.
    dialogs.fake->openAnswer = {file(QStringLiteral("doc.txt"), "words")};
    test::await(e->pick());
    ASSERT_EQ(seen.last().links.size(), 1);
    EXPECT_TRUE(AttachmentStore::isManaged(seen.last().links.first())) << seen.last().links.first().toStdString();
    // An empty list sets no filter, so the dialog offers files of every kind.
    EXPECT_TRUE(dialogs.fake->opens.last().extensions.isEmpty());
    EXPECT_TRUE(e->card()->exists());
}

TEST_F(FileEditors, AVoiceClipShowsItsFileNameAndFollowsTheRecorder)
{
    VoiceClipEditor* e = show<VoiceClipEditor>(block(PageBlockKind::voiceClip));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->clipPath(), std::nullopt);
    // The recorder's result is passed in by hand: a path becomes the block's single link, and no
    // path empties the links.
    e->clipChanged(QStringLiteral("/v/voice/b1_1.m4a"));
    EXPECT_EQ(seen.last().links, QStringList{QStringLiteral("/v/voice/b1_1.m4a")});
    EXPECT_EQ(e->shownName(), QStringLiteral("b1_1.m4a"));
    e->clipChanged(std::nullopt);
    EXPECT_TRUE(seen.last().links.isEmpty());

    // The recorder section plays what the block holds, named after the block.
    EXPECT_EQ(e->voiceSection()->path(), std::nullopt);
    models::PageBlock held = block(PageBlockKind::voiceClip);
    held.links = {QStringLiteral("/v/voice/b1_2.m4a")};
    // Shown on the existing editor, the held clip must reach the recorder section that was built
    // when the block was empty.
    e->showBlock(held, std::nullopt);
    EXPECT_EQ(e->voiceSection()->path(), QStringLiteral("/v/voice/b1_2.m4a"));
}

} // namespace
} // namespace tavrin::widgets::page_blocks
