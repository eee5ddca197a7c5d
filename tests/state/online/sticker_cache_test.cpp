// The sticker pictures fetched once into the cache folder from a loopback
// host: what is kept, what is refused (statuses, sizes declared or
// streamed, a stalled body), one request for fetches that overlap, and a
// file on disk found without asking.
#include "state/online/sticker_cache.h"

#include "platform/net/online_addresses.h"
#include "support/fake_http_server.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tavrin::state {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// 8,388,608 bytes. The tests send exactly this many and one more, so the value has to match the
// cache's own limit.
constexpr qint64 kCap = 8 * 1024 * 1024;

class StickerCacheTest : public ::testing::Test {
protected:
    // The addresses are shared by the whole process, so only the sticker host is changed in a copy
    // and the saved set goes back in TearDown. This must come before the first fetch.
    void SetUp() override
    {
        m_saved = net::OnlineAddresses::current();
        net::OnlineAddresses addresses = m_saved;
        addresses.stickerHost = server.base();
        net::OnlineAddresses::install(addresses);
        folder = home.path() + s("/stickers");
        QDir().mkpath(folder);
        cache.setFolder(folder);
    }
    void TearDown() override { net::OnlineAddresses::install(m_saved); }

    // Takes the first match; value(0) gives a default sticker when the search finds nothing.
    models::Sticker sticker(const char* query) { return models::NotoAnimatedEmoji::search(s(query)).value(0); }
    QByteArray path(const models::Sticker& sticker) { return sticker.imagePath().toUtf8(); }
    QStringList files() const { return QDir(folder).entryList(QDir::Files); }

    test::TempHome home;
    test::FakeHttpServer server;
    StickerCache cache;
    QString folder;

private:
    net::OnlineAddresses m_saved;
};

// The slash, the space and the accented letter each become one underscore, while dashes and dots
// stay. Without this, the slash in the id would point into a subfolder.
TEST_F(StickerCacheTest, NamesFilesAfterTheIdWithPlainCharactersOnly)
{
    models::Sticker odd;
    odd.id = s("noto-a/b c\u00e9.x");
    EXPECT_EQ(StickerCache::_name(odd), s("noto-a_b_c_.x.webp"));
    EXPECT_EQ(StickerCache::_name(sticker("red heart")), s("noto-2764_fe0f.webp"));
}

TEST_F(StickerCacheTest, KeepsAWholeAnswerAndFetchesItOnce)
{
    const models::Sticker heart = sticker("red heart");
    const QByteArray body(kCap, 'w'); // exactly the cap
    // The delay of 30 keeps the request running while the second fetch starts and fetching() is
    // checked.
    server.script("GET", path(heart), {test::FakeReply{200, body, 30, -1, "image/webp"}});
    // Two callers while it runs: one request, the same file.
    auto first = cache.fetch(heart);
    auto second = cache.fetch(heart);
    EXPECT_TRUE(cache.fetching(heart.id));
    const auto a = test::await(std::move(first));
    const auto b = test::await(std::move(second));
    ASSERT_TRUE(a);
    // Both callers get the same path, and the single recorded request shows that the second one
    // joined the first.
    EXPECT_EQ(a, b);
    EXPECT_EQ(*a, folder + s("/noto-2764_fe0f.webp"));
    EXPECT_FALSE(cache.fetching(heart.id));
    EXPECT_EQ(server.count(path(heart)), 1);
    QFile kept(*a);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.size(), kCap);
    EXPECT_EQ(files(), QStringList{s("noto-2764_fe0f.webp")}); // no ".part" left

    // Found on disk: no second request.
    EXPECT_EQ(test::await(cache.fetch(heart)), a);
    EXPECT_EQ(StickerCache::cached(heart, folder), a);
    EXPECT_EQ(server.count(path(heart)), 1);
}

// After each refusal the folder must be empty and the id no longer marked as fetching. Otherwise
// the next case, which asks for the same sticker, would find a file or join an old fetch.
TEST_F(StickerCacheTest, RefusedAnswersLeaveNoFile)
{
    const models::Sticker fox = sticker("fox");
    test::FakeReply tooBig{200, QByteArray(kCap + 1, 'x'), 0, -1, "image/webp"};
    test::FakeReply streamedTooBig = tooBig;
    // With no length declared, the excess shows only while the received bytes are counted.
    streamedTooBig.unsized = true;
    // Sends 1024 of 4096 bytes and then goes quiet, so only the timeout between chunks can end it.
    // The "cut short" case stops after 100 bytes without stalling.
    test::FakeReply stalled{200, QByteArray(4096, 'x'), 0, 1024, "image/webp"};
    stalled.stall = true;
    struct Case {
        const char* what;
        test::FakeReply reply;
    } cases[] = {
        {"404", test::FakeReply{404, "gone", 0, -1, "text/plain"}},
        {"empty", test::FakeReply{200, "", 0, -1, "image/webp"}},
        {"declared past the cap", tooBig},
        {"streamed past the cap", streamedTooBig},
        {"stalled mid-body", stalled},
        {"cut short", test::FakeReply{200, QByteArray(4096, 'x'), 0, 100, "image/webp"}},
    };
    // Set before the first fetch, so that the stalled case gives up after 300 ms.
    cache.limits.chunkTimeoutMs = 300;
    for (const Case& c : cases) {
        server.script("GET", path(fox), {c.reply});
        EXPECT_EQ(test::await(cache.fetch(fox)), std::nullopt) << c.what;
        EXPECT_TRUE(files().isEmpty()) << c.what;
        EXPECT_FALSE(cache.fetching(fox.id)) << c.what;
    }
}

// An empty file does not count as cached, so the fetch asks the host and replaces it under the
// same name.
TEST_F(StickerCacheTest, AnEmptyCachedFileIsFetchedAgain)
{
    const models::Sticker cat = sticker("cat face");
    const QString name = folder + s("/") + StickerCache::_name(cat);
    QFile empty(name);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(StickerCache::cached(cat, folder), std::nullopt);
    server.script("GET", path(cat), {test::FakeReply{200, "RIFF....WEBP", 0, -1, "image/webp"}});
    EXPECT_EQ(test::await(cache.fetch(cat)), std::optional<QString>(name));
    QFile kept(name);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("RIFF....WEBP"));
}

// A picker's own cache may go while its fetches run: they end without it.
TEST_F(StickerCacheTest, AFetchOutlivesItsCache)
{
    const models::Sticker sun = sticker("sunny");
    // The delay of 80 makes sure that the reply comes after the cache has been destroyed.
    server.script("GET", path(sun), {test::FakeReply{200, "RIFF....WEBP", 80, -1, "image/webp"}});
    auto own = std::make_unique<StickerCache>();
    own->setFolder(folder);
    auto pending = own->fetch(sun);
    // From here the pending fetch can rely only on what it holds itself, yet it must still store
    // the file in the folder and return its path.
    own.reset();
    EXPECT_EQ(test::await(std::move(pending)), std::optional<QString>(folder + s("/noto-1f31e.webp")));
}

// This sticker is not on disk, so the cache would have to ask for it; an empty host ends the fetch
// with nullopt instead. TearDown puts the saved addresses back.
TEST_F(StickerCacheTest, WithoutAHostNothingIsAsked)
{
    net::OnlineAddresses addresses = net::OnlineAddresses::current();
    addresses.stickerHost.clear();
    net::OnlineAddresses::install(addresses);
    EXPECT_EQ(test::await(cache.fetch(sticker("fox"))), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace tavrin::state
