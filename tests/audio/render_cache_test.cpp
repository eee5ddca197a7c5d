// The cache folders' shared rules: one making for requests that overlap,
// stubs made again, empty or failed makings leaving no file, and the sweep
// of another version's files on the folder's first use.
#include "audio/render_cache.h"

#include "support/test_env.h"
#include "support/wait.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace tavrin;
using audio::RenderCache;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

TEST(RenderCache, OverlappingRequestsShareOneMakingAndStubsAreMadeAgain)
{
    test::TempHome home;
    RenderCache cache({s("tunes"), {}, false});
    int made = 0;
    const RenderCache::Maker slow = [&made]() -> Task<QByteArray> {
        ++made;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return QByteArray(100, 'a');
    };
    // The making is registered before file() returns, so making() is true at once and the second
    // request, sent while the maker sleeps, joins it instead of starting another.
    auto a = cache.file(s("x.wav"), 44, slow);
    EXPECT_TRUE(cache.making(s("x.wav")));
    auto b = cache.file(s("x.wav"), 44, slow);
    const auto pathA = test::await(std::move(a));
    const auto pathB = test::await(std::move(b));
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(pathA);
    EXPECT_EQ(pathA, pathB);
    EXPECT_EQ(*pathA, QDir(home.appSupport()).filePath(s("tunes/x.wav")));
    EXPECT_FALSE(cache.making(s("x.wav")));
    // Reused while longer than the stub size.
    EXPECT_EQ(test::await(cache.file(s("x.wav"), 44, slow)), pathA);
    EXPECT_EQ(made, 1);
    // A stub is made again.
    {
        QFile stub(*pathA);
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        // 44 bytes are not longer than the stub size of 44, so the file counts as a stub; the 100
        // bytes made before were reused.
        stub.write(QByteArray(44, 'b'));
    }
    EXPECT_EQ(test::await(cache.file(s("x.wav"), 44, slow)), pathA);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(QFileInfo(*pathA).size(), 100);
}

TEST(RenderCache, AnEmptyOrFailedMakingLeavesNoFile)
{
    test::TempHome home;
    RenderCache cache({s("tunes"), {}, false});
    EXPECT_EQ(test::await(cache.file(s("e.wav"), 44, []() -> Task<QByteArray> { co_return QByteArray(); })),
              std::nullopt);
    // The exception does not reach the caller: file() answers nullopt, as for an empty result.
    EXPECT_EQ(test::await(cache.file(s("f.wav"), 44,
                                     []() -> Task<QByteArray> {
                                         throw std::runtime_error("render failed");
                                         // Not reached, but a function body needs a co_return or
                                         // co_await to be a coroutine. Without it the throw would
                                         // leave the plain call itself, with no Task made.
                                         co_return QByteArray();
                                     })),
              std::nullopt);
    EXPECT_FALSE(cache.making(s("f.wav")));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also fail
    // the test.
    EXPECT_EQ(QDir(QDir(home.appSupport()).filePath(s("tunes"))).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}

TEST(RenderCache, TheFirstUseSweepsFilesOfOtherVersions)
{
    test::TempHome home;
    const QString folder = QDir(home.appSupport()).filePath(s("tunes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* f : {"a.v1.wav", "a.v2.wav", "notes.txt"}) {
        QFile file(QDir(folder).filePath(s(f)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The predicate picks what to delete: a.v1.wav matches, a.v2.wav fails its second half and
    // notes.txt its first.
    RenderCache cache({s("tunes"),
                       [](const QString& n) { return n.endsWith(s(".wav")) && !n.endsWith(s(".v2.wav")); }, true});
    // No file is requested here; asking for the folder counts as the first use.
    ASSERT_EQ(cache.folder(), folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{s("a.v2.wav"), s("notes.txt")}));
}

} // namespace
