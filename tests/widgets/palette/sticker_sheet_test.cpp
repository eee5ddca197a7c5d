// The sticker picker over a cache in a temporary folder fed by a loopback
// image host: offline and no-match messages, a search by word, one fetch
// per sticker across two openings, and one hand-over for two quick clicks.
#include "widgets/app_scope_fixture.h"

#include "platform/net/online_addresses.h"
#include "state/online/sticker_cache.h"
#include "support/fake_http_server.h"
#include "widgets/palette/sticker_sheet.h"

#include <QPointer>
#include <QBuffer>
#include <QCoroTimer>
#include <QDir>
#include <QTest>

namespace tavrin::widgets::palette {
namespace {

// Runs the sticker sheet against a local server whose request count is the main evidence. SetUp
// points the process-wide sticker address at that server and gives the cache a folder; open() then
// builds a sheet with a callback that records what was picked. The tests vary the server's answers
// and the query, and read back the messages, the tiles and the number of requests. One opening
// asks for 65 stickers, so any further request would show as a higher count.
QString s(const char* text) { return QString::fromUtf8(text); }

// Encodes a real picture at run time, so what the server sends can be decoded. It needs Qt's WebP
// writer; without that plugin save() returns false and the expectation reports it.
QByteArray webp()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "WEBP"));
    return bytes;
}

class StickerSheetTest : public test::AppScopeTest {
protected:
    void SetUp() override
    {
        test::AppScopeTest::SetUp();
        // The addresses are shared by the whole process. They are kept for TearDown, and only the
        // sticker host is changed in the copy.
        m_saved = net::OnlineAddresses::current();
        net::OnlineAddresses addresses = m_saved;
        addresses.stickerHost = server.base();
        net::OnlineAddresses::install(addresses);
        const QString folder = home.path() + s("/stickers");
        QDir().mkpath(folder);
        cache.setFolder(folder);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    }
    void TearDown() override
    {
        // The base fixture goes first, so the local address stays installed until it has finished;
        // the saved ones come back last.
        test::AppScopeTest::TearDown();
        net::OnlineAddresses::install(m_saved);
    }
    StickerSheet* open()
    {
        // The callback notes the label and file name before it waits, so a pick is on record as
        // soon as it is handed over. The 30 ms keep the hand-over running while a second click
        // arrives.
        auto* sheet = new StickerSheet(
            host,
            [this](QString file, QString label) -> Task<void> {
                picked.append(label + s(" ") + QFileInfo(file).fileName());
                co_await QCoro::sleepFor(std::chrono::milliseconds(30));
            },
            &cache);
        fireAndLog(s("stickers"), openPalette(host, sheet));
        test::drainEvents(5);
        return sheet;
    }

    // Declared before the cache and so destroyed after it: the server outlives the object that
    // fetches from it.
    test::FakeHttpServer server;
    state::StickerCache cache;
    QStringList picked;

private:
    net::OnlineAddresses m_saved;
};

TEST_F(StickerSheetTest, OfflineItSaysSoAndANoMatchNamesTheQuery)
{
    StickerSheet* sheet = open(); // every path answers 404
    // Counts requests that have arrived. The drain after it gives the sheet time to take in the
    // 404 answers before its texts are read.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 65; }));
    test::drainEvents(20);
    EXPECT_EQ(sheet->emptyMessage(),
              s("Nothing loaded yet. These come from the web, so this stays empty without a connection."));
    EXPECT_EQ(sheet->countText(), s("0 loaded"));
    sheet->setQuery(s("Quokka"));
    EXPECT_EQ(sheet->emptyMessage(), s("Nothing matches \"Quokka\"."));
    // A failed sticker is not asked again while the sheet stays open.
    sheet->setQuery(s("fire"));
    test::drainEvents(20);
    // "fire" brings failed stickers back into view; a second try for even one of them would make
    // this 66.
    EXPECT_EQ(server.requests().size(), 65);
}

TEST_F(StickerSheetTest, FetchesEachOnceAndFindsThemOnDiskNextTime)
{
    // One scripted reply serves every path under this folder, so the stickers need not be listed
    // one by one.
    server.scriptUnder("GET", "/s/e/notoemoji/latest/", {test::FakeReply{200, webp(), 0, -1, "image/webp"}});
    StickerSheet* sheet = open();
    // The wait is longer than the default because 65 downloads have to finish and be decoded.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->shown().size() == 65; }, 30000));
    EXPECT_EQ(sheet->countText(), s("65 loaded"));
    EXPECT_EQ(server.requests().size(), 65);
    // By a word only: "sus" is a word of "eyes".
    sheet->setQuery(s("sus"));
    ASSERT_EQ(sheet->shown().size(), 1);
    EXPECT_EQ(sheet->shown()[0].sticker.label, s("eyes"));
    sheet->close();
    test::drainEvents(10);

    // The second sheet shares the first one's cache. It gets only a short drain, and the request
    // count below must still be 65.
    sheet = open();
    test::drainEvents(10);
    EXPECT_EQ(sheet->shown().size(), 65) << "all at once from disk";
    EXPECT_EQ(server.requests().size(), 65);
}

TEST_F(StickerSheetTest, OfTwoQuickClicksOnlyTheFirstIsHandedOver)
{
    server.scriptUnder("GET", "/s/e/notoemoji/latest/", {test::FakeReply{200, webp(), 0, -1, "image/webp"}});
    StickerSheet* sheet = open();
    sheet->setQuery(s("heart"));
    // Both clicks need a tile of their own, so at least two results have to be there.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->shown().size() >= 2; }));
    // Read before the clicks, since the sheet and its list may be gone once the hand-over ends.
    const QString first = sheet->shown()[0].sticker.label;
    sheet->clickTile(0);
    sheet->clickTile(1);
    EXPECT_TRUE(sheet->busy());
    // Closing may delete the sheet, so the wait holds a QPointer, which turns null instead of
    // dangling.
    ASSERT_TRUE(test::waitUntil([p = QPointer(sheet)] { return !p || !p->isOpen(); }));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_TRUE(picked[0].startsWith(first + s(" noto-"))) << picked[0].toStdString();
}

} // namespace
} // namespace tavrin::widgets::palette
