/*
 * Follows a theme pack from its theme.json to a usable ThemePack: parsing against a local folder
 * or a web address, reading slice guides, installing and removing folders, and fetching a
 * catalogue over HTTP. The fixtures write real files into temporary folders, and the catalogue
 * tests serve theirs from a local Python process. Asynchronous calls are run to their end with
 * test::await, which passes their exceptions on. Failure texts are mostly compared word for word,
 * so a change of wording in the parser or installer must be made here too.
 */
#include "support/child_processes.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "theme/theme_images.h"
#include "theme/theme_pack_installer.h"
#include "theme/theme_pack_manifest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tavrin::theme {
namespace {

// Makes the parent folders as needed, so callers can name deep paths at once. A failed ASSERT
// leaves this helper but not the calling test, which goes on and fails later. The file is closed
// when f goes out of scope, so the bytes can be read as soon as this returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void writePng(const QString& path, int w = 4, int h = 4)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(image.save(path, "PNG"));
}

// The failure text of parsing, or "" when it parses.
QString failureOf(const QString& text, const QString& base)
{
    // Only the manifest's own exception type becomes text. Any other exception leaves the helper
    // and fails the test, so a wrong type is not mistaken for a wrong message.
    try {
        test::await(ThemePackManifest::parse(text, base));
    } catch (const ThemePackFormatException& e) {
        return e.message();
    }
    return {};
}

class Manifest : public testing::Test {
protected:
    QTemporaryDir dir;
    // A second folder, for files that a link inside the pack folder can point out to.
    QTemporaryDir outside;
    QString folder() const { return dir.path(); }
    // Joins the text straight after the name and adds the closing brace, so rest must be empty or
    // begin with a comma.
    static QString withIdAndName(const char* rest)
    {
        return QStringLiteral(R"({"id": "mine", "name": "Mine")") + QString::fromUtf8(rest) + u'}';
    }
};

TEST_F(Manifest, FaultsNameTheirKeyExactly)
{
    writePng(folder() + "/top.png");
    writePng(outside.path() + "/far.png");
    // The link lies in the pack folder and its target is a real picture, yet the case below
    // expects the same message as for a missing file, because the target is outside the folder.
    ASSERT_TRUE(QFile::link(outside.path() + "/far.png", folder() + "/link.png"));
    // The base decides the rules: with a folder, a reference must be a file inside it; with a web
    // address, parent steps, absolute paths, drive letters and empty names are refused by their
    // form.
    const QString remote = QStringLiteral("https://themes.example/packs/one");
    struct Case {
        QString text;
        QString base;
        const char* expected;
    };
    const QString local = folder();
    // Parsing stops at the first fault: the second case lacks an id and has an empty name, but
    // reports the id. In the raw strings a backslash belongs to the JSON, so "C:\\x.png" is read
    // as one backslash and quoted with one, while \n becomes a real line break that the message
    // has to write out as \n again.
    const Case cases[] = {
        {"[1]", local, "theme.json must be a JSON object."},
        {R"({"name": ""})", local, R"(theme.json is missing a non-empty "id".)"},
        {R"({"id": "x", "name": ""})", local, R"(theme.json is missing a non-empty "name".)"},
        {withIdAndName(R"(, "tagline": 5)"), local, R"("tagline" must be a string.)"},
        {withIdAndName(R"(, "wordmark": {"color": "#12345G"})"), local, R"(wordmark.color "#12345G" isn't valid hex.)"},
        {withIdAndName(R"(, "wordmark": {"italic": "yes"})"), local, R"("italic" must be true or false.)"},
        {withIdAndName(R"(, "iconTint": "#abc")"), local, R"(iconTint "#abc" must be "#RRGGBB" or "#AARRGGBB".)"},
        {withIdAndName(R"(, "iconTint": 12)"), local, R"(iconTint must be a "#RRGGBB" or "#AARRGGBB" string.)"},
        {withIdAndName(R"(, "buttonBackground": {"gradientColors": ["#000000"]})"), local,
         "buttonBackground.gradientColors must be a list of exactly 2 colours."},
        {withIdAndName(R"(, "popup": {"gradientColors": ["#000000", 3]})"), local,
         R"(popup.gradientColors must be a "#RRGGBB" or "#AARRGGBB" string.)"},
        {withIdAndName(R"(, "backdrop": 3)"), local, R"("backdrop" must be a JSON object.)"},
        {withIdAndName(R"(, "backdrop": {"imageDarken": "a lot"})"), local, R"("imageDarken" must be a number.)"},
        {withIdAndName(R"(, "backdrop": {"image": "missing.png"})"), local,
         R"(backdrop.image points at "missing.png", which isn't in the pack folder.)"},
        {withIdAndName(R"(, "topBarBackground": "link.png")"), local,
         R"(topBarBackground points at "link.png", which isn't in the pack folder.)"},
        {withIdAndName(R"(, "heroEdges": {"top": "../top.png"})"), local,
         R"(heroEdges.top points at "../top.png", which isn't in the pack folder.)"},
        {withIdAndName(R"(, "blockChrome": {"sliceInsets": [1, 2, 3]})"), local,
         "blockChrome.sliceInsets must be [left, top, right, bottom]."},
        {withIdAndName(R"(, "blockChrome": {"sliceGuide": "g.png"})"), remote,
         "An online pack sets blockChrome.sliceInsets instead of a sliceGuide."},
        {withIdAndName(R"(, "topBarBackground": "../up.png")"), remote,
         R"(topBarBackground points at "../up.png", which an online pack cannot use.)"},
        {withIdAndName(R"(, "topBarBackground": "/abs.png")"), remote,
         R"(topBarBackground points at "/abs.png", which an online pack cannot use.)"},
        {withIdAndName(R"(, "topBarBackground": "C:\\x.png")"), remote,
         R"(topBarBackground points at "C:\x.png", which an online pack cannot use.)"},
        {withIdAndName(R"(, "topBarBackground": "")"), remote,
         R"(topBarBackground points at "", which an online pack cannot use.)"},
        // Quoted values stay on the reason's one line.
        {withIdAndName(R"(, "topBarBackground": "a\nb.png")"), local,
         R"(topBarBackground points at "a\nb.png", which isn't in the pack folder.)"},
        {withIdAndName(R"(, "iconTint": "\u2028")"), local, R"(iconTint "\u2028" must be "#RRGGBB" or "#AARRGGBB".)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(failureOf(c.text, c.base), QString::fromUtf8(c.expected));
    }
    // Only the start is compared, which leaves the parser free in how it describes the fault.
    EXPECT_TRUE(failureOf("{", local).startsWith("theme.json is not valid JSON: "));
}

TEST_F(Manifest, ValuesAndDefaultsOfAGoodManifest)
{
    // The picture has to exist before parsing, because a local reference to a missing file is
    // refused.
    writePng(folder() + "/top.png");
    // The input leans on the lenient side: spaces around a colour, a colour without "#", a null
    // for a string and an empty object.
    const QString text = withIdAndName(R"(, "iconTint": " #abcdef ", "buttonDepth": {}, "tagline": null,
        "topBarBackground": "top.png", "popup": {"imageDarken": 0.5, "gradientColors": ["#80FF0000", "00ff00"]})");
    const ThemePack pack = test::await(ThemePackManifest::parse(text, folder()));
    // Six digits mean an opaque colour, so FF is put in front; eight digits, as in "#80FF0000",
    // keep their own alpha.
    EXPECT_EQ(pack.iconTint, 0xFFABCDEFu);
    // An empty object is not the same as a missing key: {} turns the depth on with 0.18 and 0.35,
    // while the bare manifest below gets 0 and 0.
    EXPECT_EQ(pack.buttonDepth, (ChromeDepth{0.18, 0.35}));
    EXPECT_EQ(pack.tagline, QString());
    EXPECT_EQ(pack.topBarEdge.image->filePath, QDir(folder()).filePath("top.png"));
    EXPECT_EQ(pack.popup.imageDarken, 0.5);
    EXPECT_EQ(pack.popup.gradientColors, (QList<quint32>{0x80FF0000, 0xFF00FF00}));
    // These keys are missing from the text, and the default darkening differs by place: 0.35 for
    // the button fill, 0.25 for the backdrop.
    EXPECT_EQ(pack.buttonFill.imageDarken, 0.35);
    EXPECT_EQ(pack.blockTextureAlpha, 0.055);
    EXPECT_EQ(pack.backdrop.imageDarken, 0.25);
    EXPECT_FALSE(pack.colors);
    const ThemePack bare = test::await(ThemePackManifest::parse(withIdAndName(""), folder()));
    EXPECT_EQ(bare.buttonDepth, (ChromeDepth{0, 0}));

    // The JSON holds one backslash between img and bar.png. It is turned into a slash before the
    // name is joined to the address.
    const ThemePack online = test::await(ThemePackManifest::parse(
        withIdAndName(R"(, "toolbarBackground": "img\\bar.png")"), "https://themes.example/packs/one"));
    EXPECT_EQ(online.toolbarEdge.image->url, QStringLiteral("https://themes.example/packs/one/img/bar.png"));
}

TEST(SliceGuide, MarkersGiveTheFixedBorders)
{
    QTemporaryDir dir;
    auto guide = [&](int w, int h, QList<QPoint> marks, QRgb markColour = 0xFF00FF00) {
        // This format stores colour apart from alpha, so the transparent pixel set below keeps its
        // green. A premultiplied format would turn it into plain black and the case would test
        // nothing.
        QImage image(w, h, QImage::Format_ARGB32);
        // One step of green short of the marker colour, so a loose colour match would take the
        // whole picture as marked.
        image.fill(0xFF00FE00);
        // If this corner counted, the left and top insets would come out as 0 in both cases below.
        image.setPixel(0, 0, 0x0000FF00); // transparent green is no marker
        for (QPoint p : marks)
            image.setPixel(p, markColour);
        // The size makes the file name, so two guides of one size would overwrite each other.
        const QString path = dir.filePath(QStringLiteral("g%1x%2.png").arg(w).arg(h));
        image.save(path, "PNG");
        return path;
    };
    // The insets are the pixels outside the box around the markers, as left, top, right, bottom.
    // For 16 by 9 with markers at (3, 2) and (12, 6), right is 16 - 1 - 12 = 3 and bottom is 9 - 1
    // - 6 = 2.
    EXPECT_EQ(test::await(sliceInsetsFromGuide(guide(16, 9, {{3, 2}, {12, 6}}))), (SliceInsets{3, 2, 3, 2}));
    // One marker is both corners of the box: right is 20 - 1 - 5 = 14 and bottom is 10 - 1 - 7 =
    // 2.
    EXPECT_EQ(test::await(sliceInsetsFromGuide(guide(20, 10, {{5, 7}}))), (SliceInsets{5, 7, 14, 2}));
    const QString none = guide(8, 8, {});
    try {
        test::await(sliceInsetsFromGuide(none));
        ADD_FAILURE() << "no markers should fail";
    } catch (const SliceGuideException& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("\"%1\" has no marker-coloured pixels (looking for rgb(0,255,0)) — "
                                                 "nothing is marked as stretchy.")
                                   .arg(none));
    }
    // The name ends in .png but the content is text, so the failure has to come from decoding, not
    // from a missing file.
    const QString text = dir.filePath("notes.png");
    writeFile(text, "just text");
    try {
        test::await(sliceInsetsFromGuide(text));
        ADD_FAILURE() << "text should fail";
    } catch (const SliceGuideException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not read \"%1\" as an image.").arg(text));
    }
    // Through the manifest, a guide's failure is the manifest's.
    writeFile(dir.filePath("theme.json"), R"({"id": "g", "name": "G", "blockChrome": {"sliceGuide": "notes.png"}})");
    // notes.png is still there from above, so the reference passes the folder check and fails as a
    // picture. failureOf catches ThemePackFormatException alone, so the guide's failure has to
    // arrive as that type.
    EXPECT_EQ(failureOf(R"({"id": "g", "name": "G", "blockChrome": {"sliceGuide": "notes.png"}})", dir.path()),
              QStringLiteral("Could not read \"%1\" as an image.").arg(QDir(dir.path()).filePath("notes.png")));
}

TEST(ThemeImages, ReferencesPickTheirSource)
{
    EXPECT_EQ(toProvider(ThemeImageRef::asset("assets/a.webp")).kind, ThemeImageSource::Kind::asset);
    // With both a file and an address set, the file wins.
    EXPECT_EQ(toProvider({std::nullopt, QString("/p/a.png"), QString("https://x/a.png")}).kind,
              ThemeImageSource::Kind::file);
    EXPECT_EQ(toProvider(ThemeImageRef::address("https://x/a.png")).location, QStringLiteral("https://x/a.png"));
    try {
        // An unset reference has no source to choose, so it throws instead of returning an empty
        // one.
        toProvider({});
        ADD_FAILURE();
    } catch (const BadState& e) {
        EXPECT_EQ(e.message(), QStringLiteral("toProvider() called on an unset ThemeImageRef"));
    }
}

// The temporary home holds the themes folder, while source stands for the folder a user picks, so
// the installed copy and its origin can be checked apart.
class Installer : public testing::Test {
protected:
    test::TempHome home;
    QTemporaryDir source;

    // The id goes into the JSON as it is, so a backslash in it acts as a JSON escape. extra must
    // be empty or begin with a comma.
    void pack(const QString& folder, const QString& id, const QString& extra = {})
    {
        // Both values are given in one arg call, so a percent sign inside the id would not be
        // taken for another placeholder.
        writeFile(folder + "/theme.json",
                  QStringLiteral(R"({"id": "%1", "name": "Pack %1"%2})").arg(id, extra).toUtf8());
    }
    // Catches the refusals that concern the pack. An Error from the file system passes through,
    // and the test for it catches it itself.
    static QString installFailure(const QString& folder)
    {
        try {
            test::await(ThemePackInstaller::installFrom(folder));
        } catch (const ThemePackFormatException& e) {
            return e.message();
        }
        return {};
    }
    QString themes() const { return home.appSupport() + "/themes"; }
};

TEST_F(Installer, InstallReplacesTheOldCopyAndCopiesOnlyPlainTopLevelFiles)
{
    pack(source.path(), "sunny", R"(, "topBarBackground": "top.png")");
    writePng(source.path() + "/top.png");
    writeFile(source.path() + "/old-only.txt", "x");
    writeFile(source.path() + "/sub/deep.txt", "x");
    ASSERT_TRUE(QFile::link(source.path() + "/top.png", source.path() + "/alias.png"));
    ThemePack first = test::await(ThemePackInstaller::installFrom(source.path()));
    // The installed pack points into its own copy, not the source folder, so it still works when
    // the source is gone.
    EXPECT_EQ(first.topBarEdge.image->filePath, themes() + "/sunny/top.png");
    EXPECT_TRUE(QFile::exists(themes() + "/sunny/old-only.txt"));
    EXPECT_FALSE(QFileInfo::exists(themes() + "/sunny/sub"));
    EXPECT_FALSE(QFileInfo::exists(themes() + "/sunny/alias.png"));

    // Removing the file from the source shows that a reinstall replaces the folder instead of
    // copying over it: a merge would leave the old file behind.
    QFile::remove(source.path() + "/old-only.txt");
    test::await(ThemePackInstaller::installFrom(source.path()));
    EXPECT_FALSE(QFile::exists(themes() + "/sunny/old-only.txt"));

    // A reinstall that fails its check keeps the copy that was there.
    pack(source.path(), "sunny", R"(, "topBarBackground": "sub/deep.txt")");
    // Now a real picture, so the source folder has what the manifest names. The install still
    // fails, because subfolders are not copied and the new copy would lack it.
    writePng(source.path() + "/sub/deep.txt");
    EXPECT_EQ(installFailure(source.path()),
              R"(topBarBackground points at "sub/deep.txt", which isn't in the pack folder.)");
    EXPECT_TRUE(QFile::exists(themes() + "/sunny/top.png"));
    // The loader must still see one whole pack after the failed reinstall.
    const QList<ThemePack> listed = test::await(ThemePackInstaller::loadInstalled());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id, QStringLiteral("sunny"));
}

TEST_F(Installer, RefusalsWriteNothing)
{
    EXPECT_EQ(installFailure(source.path()), QStringLiteral("That folder doesn't have a theme.json in it."));
    struct Case {
        const char* id;
        const char* expected;
    };
    // In the last case C++ leaves a backslash and an n, which JSON reads as a line break. The
    // slash makes the id unusable as a folder name, and the message writes the break as \n to stay
    // on one line.
    const Case cases[] = {
        {"bunny", R"("bunny" is a built-in pack id and can't be replaced by an install.)"},
        {"default", R"("default" is a built-in pack id and can't be replaced by an install.)"},
        {".", R"("." can't be used as a folder name.)"},
        {"..", R"(".." can't be used as a folder name.)"},
        {"a/b", R"("a/b" can't be used as a folder name.)"},
        {"c:d", R"("c:d" can't be used as a folder name.)"},
        {"a/\\nb", R"("a/\nb" can't be used as a folder name.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        pack(source.path(), QString::fromUtf8(c.id));
        EXPECT_EQ(installFailure(source.path()), QString::fromUtf8(c.expected));
    }
    // A name the file system refuses: the reason quotes it on one line.
    pack(source.path(), QStringLiteral("a\\n") + QString(300, u'x'));
    // The id is a line break between "a" and 300 times "x", longer than the 255 bytes common file
    // systems allow for a name. It passes the checks on the id and fails when the copy is moved,
    // so an Error is caught here and not a format exception.
    try {
        test::await(ThemePackInstaller::installFrom(source.path()));
        ADD_FAILURE() << "a name longer than the file system takes was installed";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not move the new copy into \"%1/a\\n%2\"")
                                   .arg(themes(), QString(300, u'x')));
    }
    // Holds for all the refusals above, the failed move included.
    EXPECT_TRUE(QDir(themes()).isEmpty());
    // A pack whose folder is not one directly in the themes folder deletes
    // nothing: not the themes folder, nor its parent, nor a folder elsewhere.
    pack(themes() + "/kept", "kept");
    pack(source.path(), "elsewhere");
    // The third path begins inside the themes folder but its ".." leads back to the folder itself,
    // so comparing the start of the path is not enough. The last is a real pack in the wrong
    // place.
    for (const QString& folder : {themes(), themes() + "/..", themes() + "/kept/..", source.path()}) {
        SCOPED_TRACE(folder.toStdString());
        ThemePack p;
        // The id matches an installed pack, so the refusal can come from the folder alone.
        p.id = QStringLiteral("kept");
        p.folder = folder;
        EXPECT_THROW(test::await(ThemePackInstaller::uninstall(p)), Error);
    }
    // The exception is not enough: both packs must still be on disk after the four attempts.
    EXPECT_TRUE(QFile::exists(themes() + "/kept/theme.json"));
    EXPECT_TRUE(QFile::exists(source.path() + "/theme.json"));
}

TEST_F(Installer, TheLoaderSkipsBrokenManifestsAndRemovalDeletesThePacksOwnFolder)
{
    QDir().mkpath(themes());
    pack(themes() + "/good", "good");
    writeFile(themes() + "/broken/theme.json", "{not json");
    // Copied by hand: the folder names another pack's id.
    pack(themes() + "/folder-name", "other-id");
    pack(themes() + "/other-id", "third");
    QDir().mkpath(themes() + "/empty");
    QList<ThemePack> listed = test::await(ThemePackInstaller::loadInstalled());
    // Keyed by id because QMap returns its keys sorted, so the check does not depend on the order
    // in which folders are listed.
    QMap<QString, ThemePack> byId;
    for (const ThemePack& p : listed)
        byId[p.id] = p;
    EXPECT_EQ(byId.keys(), (QStringList{"good", "other-id", "third"}));
    // The folder is where the manifest was found, not one worked out from the id. Removal depends
    // on this.
    EXPECT_EQ(byId["other-id"].folder, themes() + "/folder-name");

    // Removal goes by folder: folder-name is deleted, while the folder called other-id, which
    // holds the pack "third", must stay.
    test::await(ThemePackInstaller::uninstall(byId["other-id"]));
    EXPECT_FALSE(QFileInfo::exists(themes() + "/folder-name"));
    EXPECT_TRUE(QFile::exists(themes() + "/other-id/theme.json"));
    test::await(ThemePackInstaller::uninstall(byId["good"]));
    EXPECT_FALSE(QFileInfo::exists(themes() + "/good"));
    // Gone already, or never installed: nothing to do.
    test::await(ThemePackInstaller::uninstall(byId["good"]));
    // A pack without a folder returns quietly, unlike one whose folder lies in the wrong place,
    // which throws.
    test::await(ThemePackInstaller::uninstall(ThemePack{}));
}

TEST_F(Installer, ALinkInTheThemesFolderIsRemovedOrReplacedItselfNeverFollowed)
{
    QTemporaryDir linked;
    pack(linked.path(), "linked");
    writePng(linked.path() + "/keep.png");
    QDir().mkpath(themes());
    ASSERT_TRUE(QFile::link(linked.path(), themes() + "/linked"));
    // The loader reads through the link, so the linked pack is listed like any other.
    QList<ThemePack> listed = test::await(ThemePackInstaller::loadInstalled());
    ASSERT_EQ(listed.size(), 1);
    test::await(ThemePackInstaller::uninstall(listed[0]));
    // Asks about the link itself. Its target still exists, and the next check looks there for the
    // picture.
    EXPECT_FALSE(QFileInfo(themes() + "/linked").isSymLink());
    EXPECT_TRUE(QFile::exists(linked.path() + "/keep.png"));

    // A reinstall over a link replaces the link, not what it points at.
    ASSERT_TRUE(QFile::link(linked.path(), themes() + "/linked"));
    pack(source.path(), "linked");
    const ThemePack installed = test::await(ThemePackInstaller::installFrom(source.path()));
    EXPECT_EQ(installed.folder, themes() + "/linked");
    EXPECT_FALSE(QFileInfo(themes() + "/linked").isSymLink());
    // The source has no keep.png. Finding one here would mean the new files were written through
    // the link into the linked folder.
    EXPECT_FALSE(QFile::exists(themes() + "/linked/keep.png"));
    EXPECT_TRUE(QFile::exists(linked.path() + "/keep.png"));
}

TEST_F(Installer, AReinstallMovesTheOldCopyAsideAndPutsItBackWhenTheNewOneFails)
{
    pack(source.path(), "sunny");
    writeFile(source.path() + "/old-only.txt", "x");
    test::await(ThemePackInstaller::installFrom(source.path()));
    const QString target = themes() + "/sunny";

    // Made beside the themes folder, so the moves stay within one part of the disk. The names do
    // not begin with ".theme-", so these folders, which live until the test ends, are not counted
    // as leftovers below.
    QTemporaryDir staged(home.appSupport() + "/staged-XXXXXX");
    pack(staged.path(), "sunny");
    writeFile(staged.path() + "/new-only.txt", "x");
    QTemporaryDir aside(home.appSupport() + "/aside-XXXXXX");
    // While the new copy is checked, the old one is out of the way, whole.
    auto seen = std::make_shared<QStringList>();
    // The old copy is expected under this name inside the aside folder, so the test depends on the
    // name replaceFolder uses.
    const QString previous = aside.path() + "/previous";
    // The check runs once the new copy is in place. A coroutine lambda keeps its captures in the
    // lambda object, not in the coroutine, so failing has to live until the await is over. seen is
    // shared, so the list outlasts both.
    ThemePackInstaller::FolderCheck failing = [seen, previous](QString folder) -> Task<ThemePack> {
        *seen = QDir(folder).entryList(QDir::Files);
        // The old copy's files are joined into one entry, which keeps them apart from the new
        // copy's names in the same list.
        seen->append(QDir(previous).entryList(QDir::Files).join(u'+'));
        throw ThemePackFormatException(QStringLiteral("refused in place"));
        // Not reached, but a co_return is what makes this lambda a coroutine. Without it the
        // exception would leave the call itself instead of arriving through the awaited task.
        co_return ThemePack{};
    };
    try {
        test::await(ThemePackInstaller::replaceFolder(staged.path(), target, aside.path(), failing));
        ADD_FAILURE() << "the check's failure was not passed on";
    } catch (const ThemePackFormatException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("refused in place"));
    }
    // entryList sorts by name, so the order is fixed: the two files of the new copy, then the old
    // copy's joined names.
    EXPECT_EQ(*seen, (QStringList{"new-only.txt", "theme.json", "old-only.txt+theme.json"}));
    // After the failure the old copy is back in place, the new one is gone from it and nothing
    // stays aside.
    EXPECT_TRUE(QFile::exists(target + "/old-only.txt"));
    EXPECT_FALSE(QFile::exists(target + "/new-only.txt"));
    EXPECT_FALSE(QFileInfo::exists(previous));

    // Through installFrom, the replaced copy leaves nothing behind.
    QFile::remove(source.path() + "/old-only.txt");
    test::await(ThemePackInstaller::installFrom(source.path()));
    EXPECT_FALSE(QFile::exists(target + "/old-only.txt"));
    // The names begin with a dot, so without the Hidden filter the list would be empty whatever
    // was left behind.
    const QStringList leftovers =
        QDir(home.appSupport()).entryList({".theme-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(u' ').toStdString();
}

// `python3 -m http.server` over a folder, on a free loopback port.
class StaticServer {
public:
    // Waits until the server has printed its port, so base() can be used once the constructor
    // returns. If nothing comes within the time limit the port stays 0, which is why the tests
    // assert on port() first.
    explicit StaticServer(const QString& root)
    {
        m_process = m_children.make();
        // The port line is searched for in one stream, so it is found whether Python prints it as
        // output or as an error.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the system choose a free one, so runs side by side do not collide. -u stops
        // Python from holding the line back in a buffer, which would keep the wait below from
        // ending.
        m_process->start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", root});
        const QRegularExpression line(QStringLiteral("port (\\d+)"));
        test::waitUntil([&] {
            // Output comes in pieces, so it is gathered and the whole text is searched again each
            // time.
            m_output += m_process->readAll();
            const auto match = line.match(QString::fromUtf8(m_output));
            if (match.hasMatch())
                m_port = match.captured(1).toInt();
            return m_port != 0;
        }, 30000); // python starts slowly on a busy machine
    }
    // Asks the server to stop before m_children is destroyed. The process came from m_children and
    // is not deleted here.
    ~StaticServer()
    {
        if (m_process)
            m_process->terminate();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }

private:
    test::ChildProcesses m_children;
    QProcess* m_process = nullptr;
    QByteArray m_output;
    int m_port = 0;
};

class Catalogue : public testing::Test {
protected:
    QTemporaryDir root;
    // top.png is named but not written. An online pack still loads, because its picture is only
    // turned into an address.
    void manifest(const QString& id)
    {
        writeFile(root.path() + "/themes/" + id + "/theme.json",
                  QStringLiteral(R"({"id": "%1", "name": "Pack %1", "topBarBackground": "top.png"})").arg(id).toUtf8());
    }
    // Writes the entries in the order given, which the results keep. The unknown "extra" key in
    // each entry must be ignored.
    void catalogue(const QStringList& manifests)
    {
        QStringList entries;
        for (const QString& m : manifests)
            entries << QStringLiteral(R"({"manifest": "%1", "extra": 1})").arg(m);
        writeFile(root.path() + "/themes/catalog.json", ("{\"themes\": [" + entries.join(',') + "]}").toUtf8());
    }
    static QStringList ids(const QList<RemoteTheme>& themes)
    {
        QStringList out;
        for (const RemoteTheme& t : themes)
            out << t.pack.id;
        return out;
    }
};

TEST_F(Catalogue, TakesTheFirstSixtyEntries)
{
    QStringList manifests;
    // One more than the limit, so p60 is the entry that has to be left out.
    for (int i = 0; i < 61; ++i) {
        manifest(QStringLiteral("p%1").arg(i));
        manifests << QStringLiteral("p%1/theme.json").arg(i);
    }
    catalogue(manifests);
    StaticServer server(root.path());
    ASSERT_NE(server.port(), 0);
    const QList<RemoteTheme> themes = test::await(fetchRemoteThemes(server.base()), 60000);
    ASSERT_EQ(themes.size(), 60);
    EXPECT_EQ(themes.front().pack.id, QStringLiteral("p0"));
    EXPECT_EQ(themes.back().pack.id, QStringLiteral("p59"));
    // The picture's address is built from the folder of its own manifest, not from that of the
    // catalogue.
    EXPECT_EQ(themes.front().pack.topBarEdge.image->url, server.base() + "/themes/p0/top.png");
}

TEST_F(Catalogue, SkipsBadEntriesAndKeepsTheRest)
{
    manifest("first");
    manifest("second");
    manifest("bunny");
    writeFile(root.path() + "/themes/broken/theme.json", "{");
    // Started before the catalogue is written, because two entries need its port. It reads files
    // when asked, so later changes to the folder are served.
    StaticServer server(root.path());
    ASSERT_NE(server.port(), 0);
    // Two entries come through: the first, and "second" by its full address on the same server. A
    // step up, another host, a missing or broken manifest, a built-in id and a repeated pack are
    // each dropped without stopping the rest.
    catalogue({"first/theme.json", "../x/theme.json",
               QStringLiteral("http://127.0.0.2:%1/themes/second/theme.json").arg(server.port()),
               "missing/theme.json", "broken/theme.json", "bunny/theme.json",
               server.base() + "/themes/second/theme.json", "first/theme.json"});
    const QList<RemoteTheme> themes = test::await(fetchRemoteThemes(server.base()), 60000);
    EXPECT_EQ(ids(themes), (QStringList{"first", "second"}));
    // No base, or a catalogue that is not there: nothing, and no failure.
    EXPECT_TRUE(test::await(fetchRemoteThemes(QString())).isEmpty());
    // The server keeps running, so this is an answer of "not found" and not a refused connection.
    QFile::remove(root.path() + "/themes/catalog.json");
    EXPECT_TRUE(test::await(fetchRemoteThemes(server.base())).isEmpty());
}

} // namespace
} // namespace tavrin::theme
