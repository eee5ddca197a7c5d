/*
 * Checks how a focus sound becomes a file in the app's "focus" folder. seedFor picks one of eight
 * variants from the date, and fileFor either renders a loop under a name with that seed and a
 * version, or copies a recording from the asset folder under the asset's own name. An answer is
 * remembered for the run in state shared by the tests, so the fixture forgets it before and after
 * each one. Tests that want the disk looked at again must call _forgetResolved themselves.
 */
#include "audio/focus_sounds.h"
#include "platform/files/app_assets.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::audio::FocusSounds;

TEST(FocusSounds, SeedIsTheLocalCalendarDayModEight)
{
    // The expected seeds hold only in this zone, since the day is taken from local time.
    test::ScopedTimeZone berlin("Europe/Berlin");
    struct Case {
        DateTime now;
        int seed;
    };
    // The seed is the number of days since 1 January, modulo 8: 8 January is 7 days on and gives
    // 7, 9 January is 8 days on and gives 0 again. For these counts "& 7" equals the remainder.
    const Case cases[] = {
        {DateTime::local(2027, 1, 1), 0},
        {DateTime::local(2027, 1, 8, 23, 59), 7},
        {DateTime::local(2027, 1, 9), 0},
        {DateTime::local(2024, 12, 31, 12), 365 & 7}, // leap year
        // Summer time: the day has changed at local midnight, though less than
        // 160 whole days have passed since 1 January 00:00 (then CET).
        {DateTime::local(2027, 6, 10, 0, 30), 160 & 7},
        {DateTime::local(2027, 6, 9, 23, 30), 159 & 7},
        {DateTime::local(2027, 10, 31, 2, 30), 303 & 7}, // the hour that occurs twice
        // A UTC value is read in local time.
        {DateTime::utc(2027, 6, 9, 22, 30), 160 & 7},
        {DateTime::utc(2026, 12, 31, 23, 30), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FocusSounds::seedFor(c.now), c.seed) << c.now.toIso8601().toStdString();
}

// Only a final ".mp3" counts, dot included; whatever else the path ends in, or an empty path, is
// taken as WAV.
TEST(FocusSounds, MimeTypeByExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/x/focus/koi_pond.mp3", "audio/mpeg"},
        {"/x/focus/calm.5.v3.wav", "audio/wav"},
        {"/x/focus/rain.v2.mp3", "audio/mpeg"},
        {"/x/focus/lofi.v2.wav", "audio/wav"},
        {"song.mp3.part", "audio/wav"},
        {"mp3", "audio/wav"},
        {"", "audio/wav"},
    };
    for (const auto& [path, mime] : cases)
        EXPECT_EQ(FocusSounds::mimeFor(QString::fromUtf8(path)), QString::fromUtf8(mime)) << path;
}

namespace {

QString name(const char* text) { return QString::fromUtf8(text); }

// The folder must exist already. A failed assertion leaves only this helper, not the calling test.
// The file is closed on return, so the bytes are on disk for what follows.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A fresh home and nothing resolved yet.
class FocusFiles : public testing::Test {
protected:
    void SetUp() override { FocusSounds::_forgetResolved(); }
    void TearDown() override
    {
        FocusSounds::_forgetResolved();
        // The asset folder is global too; left set, it would point later tests at a deleted
        // temporary folder.
        files::setAppAssetFolder({});
    }
    QString focus() const { return QDir(home.appSupport()).filePath(name("focus")); }

    // Declared before march4 because members are built in order and the local date must be made in
    // this zone.
    test::ScopedTimeZone zone{"Europe/Berlin"};
    test::TempHome home;
    const DateTime march4 = DateTime::local(2027, 3, 4, 15);
};

} // namespace

TEST_F(FocusFiles, TheLoopsRenderTheDaysVariantOnceUnderVersionedNames)
{
    // Two requests at once: one render, one file, both answered.
    auto first = FocusSounds::fileFor(name("calm"), name("audio/calm_pad.wav"), march4);
    auto second = FocusSounds::fileFor(name("calm"), name("audio/calm_pad.wav"), march4);
    const std::optional<QString> a = test::await(std::move(first), 60000);
    const std::optional<QString> b = test::await(std::move(second), 60000);
    ASSERT_TRUE(a && b);
    // 4 March is 62 days after 1 January, and 62 & 7 is 6. The name comes from the sound's key,
    // not from the asset path passed along.
    EXPECT_EQ(*a, QDir(focus()).filePath(name("calm.6.v3.wav")));
    EXPECT_EQ(*b, *a);
    QFile calm(*a);
    ASSERT_TRUE(calm.open(QIODevice::ReadOnly));
    EXPECT_EQ(calm.size(), 44 + 2 * 2028600);
    EXPECT_EQ(calm.read(4), QByteArray("RIFF"));
    // Written whole: no ".part" stays.
    EXPECT_EQ(QDir(focus()).entryList({name("*.part")}, QDir::Files), QStringList());

    const std::optional<QString> meditation =
        test::await(FocusSounds::fileFor(name("meditation"), name("audio/meditation.wav"), march4), 60000);
    ASSERT_TRUE(meditation);
    EXPECT_EQ(*meditation, QDir(focus()).filePath(name("meditation.6.v1.wav")));

    // Within the run the first file stays the sound's, a day later too.
    const std::optional<QString> later =
        test::await(FocusSounds::fileFor(name("calm"), {}, DateTime::local(2027, 3, 5, 9)));
    // 5 March alone would give seed 7, but the remembered path wins over the date.
    EXPECT_EQ(later, a);
}

TEST_F(FocusFiles, ARenderSweepsOldVersionsAndFormerRendersOnly)
{
    ASSERT_TRUE(QDir().mkpath(focus()));
    // Longer than the 1024 bytes up to which a file is rendered again, so size plays no part in
    // what is swept.
    const QByteArray filler(2000, 'x');
    // Rendering calm also clears an old meditation version, and the unversioned WAV names go as
    // well.
    const QStringList gone{name("calm.5.v2.wav"), name("meditation.1.v0.wav"), name("thunderstorm.wav"),
                           name("rain.wav")};
    // Other seeds of the current versions stay, as do versioned names without a seed, WAV or MP3.
    const QStringList kept{name("calm.1.v3.wav"), name("meditation.2.v1.wav"), name("forest.v2.mp3"),
                           name("lofi_rain.v2.wav"), name("rain.v2.mp3")};
    for (const QString& f : gone + kept)
        writeBytes(QDir(focus()).filePath(f), filler);
    ASSERT_TRUE(test::await(FocusSounds::fileFor(name("calm"), {}, march4), 60000));
    for (const QString& f : gone)
        EXPECT_FALSE(QFile::exists(QDir(focus()).filePath(f))) << f.toStdString();
    for (const QString& f : kept)
        EXPECT_TRUE(QFile::exists(QDir(focus()).filePath(f))) << f.toStdString();
}

TEST_F(FocusFiles, AFileOfAtMost1024BytesRendersAgainALongerOneIsKept)
{
    ASSERT_TRUE(QDir().mkpath(focus()));
    const QString path = QDir(focus()).filePath(name("calm.6.v3.wav"));
    // Exactly at the limit, so still replaced; the 1025 bytes below are the shortest file that is
    // kept.
    writeBytes(path, QByteArray(1024, 'x'));
    ASSERT_EQ(test::await(FocusSounds::fileFor(name("calm"), {}, march4), 60000), path);
    EXPECT_EQ(QFileInfo(path).size(), 44 + 2 * 2028600);

    // Without this the remembered path would be returned and the new file's size never tested.
    FocusSounds::_forgetResolved();
    writeBytes(path, QByteArray(1025, 'x'));
    ASSERT_EQ(test::await(FocusSounds::fileFor(name("calm"), {}, march4)), path);
    EXPECT_EQ(QFileInfo(path).size(), 1025);
}

TEST_F(FocusFiles, ARecordingIsCopiedFromItsAssetOnceAndAMissingOneGivesNone)
{
    QTemporaryDir assets;
    ASSERT_TRUE(QDir(assets.path()).mkpath(name("audio")));
    writeBytes(QDir(assets.path()).filePath(name("audio/koi_pond.mp3")), QByteArray("ID3 koi"));
    files::setAppAssetFolder(assets.path());
    // The key and the asset differ in spelling here, which shows that a recording keeps the
    // asset's file name.
    const std::optional<QString> koi = test::await(FocusSounds::fileFor(name("koiPond"), name("audio/koi_pond.mp3")));
    ASSERT_TRUE(koi);
    EXPECT_EQ(*koi, QDir(focus()).filePath(name("koi_pond.mp3")));
    QFile copy(*koi);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("ID3 koi"));
    // A changed asset is not copied again: the copy stays.
    writeBytes(QDir(assets.path()).filePath(name("audio/koi_pond.mp3")), QByteArray("ID3 other"));
    // Makes the next request find the copy on disk rather than in memory.
    FocusSounds::_forgetResolved();
    EXPECT_EQ(test::await(FocusSounds::fileFor(name("koiPond"), name("audio/koi_pond.mp3"))), koi);
    // Still the 7 bytes of "ID3 koi", not the 9 of the changed asset. The 1024-byte limit for
    // rendered loops does not apply to recordings.
    EXPECT_EQ(QFileInfo(*koi).size(), 7);

    // A missing asset is answered with no value, and no empty file is left that a later request
    // could mistake for a copy.
    EXPECT_EQ(test::await(FocusSounds::fileFor(name("ocean"), name("audio/ocean.v2.mp3"))), std::nullopt);
    EXPECT_FALSE(QFile::exists(QDir(focus()).filePath(name("ocean.v2.mp3"))));
}
