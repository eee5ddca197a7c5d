/*
 * Tests how theme pictures and catalogue manifests are fetched, with a fake HTTP server in place
 * of the network, and how the image widget places what arrives. Pictures load through the single
 * process-wide NetworkThemeImages instance, whose record of each address outlives a test, so it is
 * reset before and after use. A first ask starts a load and returns nothing; awaiting load() for
 * the same address then yields the picture, or an empty image on failure. Request counts on the
 * server show what was really sent.
 */
#include "support/debug_lines.h"
#include "support/fake_http_server.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "theme/theme_assets.h"
#include "theme/theme_fetch.h"
#include "theme/theme_network_images.h"
#include "theme/theme_pack_installer.h"
#include "widgets/theme/theme_image.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace tavrin::theme {
namespace {

// Encodes a solid-colour picture as PNG in memory. One flat colour compresses to very little, so a
// picture can be large in pixels and still small in bytes.
QByteArray png(int w, int h, QColor color = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes straight into the array it points at, so the array has to be declared
    // first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

test::FakeReply image(QByteArray bytes, int delayMs = 0)
{
    test::FakeReply reply{200, std::move(bytes), delayMs};
    reply.contentType = "image/png";
    return reply;
}

// GoogleTest builds a new fixture for each test, so request counts start at zero. The server is
// destroyed only after TearDown has reset the shared image store.
class NetworkImages : public testing::Test {
protected:
    void SetUp() override
    {
        NetworkThemeImages::instance().reset();
        // Small limits keep the failure cases quick: 65536 bytes, 90000 pixels and 1500
        // milliseconds.
        NetworkThemeImages::instance().setLimits({64 * 1024, 300 * 300, 1500});
    }
    void TearDown() override
    {
        NetworkThemeImages::instance().reset();
        // The instance is shared by the whole process, so the small limits would otherwise carry
        // over into later tests.
        NetworkThemeImages::instance().setLimits({});
    }
    QString at(const char* path) const { return server.base() + QString::fromUtf8(path); }

    test::FakeHttpServer server;
};

TEST_F(NetworkImages, AnImageIsFetchedOnceAndKeptForTheRun)
{
    server.script("GET", "/packs/one/top.png", {image(png(40, 20))});
    NetworkThemeImages& images = NetworkThemeImages::instance();
    const QString url = at("/packs/one/top.png");
    // The first ask starts the load and has nothing yet.
    EXPECT_TRUE(loadThemeImage(ThemeImageRef::address(url)).isNull());
    EXPECT_EQ(images.state(url), NetworkThemeImages::State::loading);
    // The load is already under way, so this waits for it instead of sending a second request; the
    // count at the end proves that.
    const QImage loaded = test::await(images.load(url));
    EXPECT_EQ(loaded.size(), QSize(40, 20));
    EXPECT_EQ(loadThemeImage(ThemeImageRef::address(url)).size(), QSize(40, 20));
    // With 10 given, the 40 by 20 picture comes back at a quarter of its size, 10 by 5, from the
    // kept copy.
    EXPECT_EQ(loadThemeImage(ThemeImageRef::address(url), 10).size(), QSize(10, 5));
    EXPECT_EQ(server.count("/packs/one/top.png"), 1);
}

TEST_F(NetworkImages, AFailedLoadStaysEmptyIsLoggedOnceAndIsNotTriedAgain)
{
    struct Case {
        const char* name;
        QString url;
        const char* why; // a piece of the logged reason
        // Requests expected over the whole case, though the address is asked for again after it
        // has failed.
        int requests;
    };
    server.script("GET", "/missing.png", {{404, "gone", 0}});
    // 102400 bytes against a limit of 65536. The bytes are no picture either, but the expected
    // reason is the missing reply, so the size decides before any decoding.
    server.script("GET", "/big.png", {image(QByteArray(100 * 1024, 'x'))});
    server.script("GET", "/slow.png", {image(png(4, 4), 4000)});
    server.script("GET", "/text.png", {image("not a picture")});
    // 160000 pixels against a limit of 90000, in a file well below the byte limit, so it is the
    // pixel check that refuses it.
    server.script("GET", "/huge.png", {image(png(400, 400))});
    const Case cases[] = {
        {"status", at("/missing.png"), "answered 404", 1},
        {"past the cap", at("/big.png"), "no usable reply", 1},
        {"time-out", at("/slow.png"), "no usable reply", 1},
        {"not an image", at("/text.png"), "not a readable image", 1},
        {"too many pixels", at("/huge.png"), "too large", 1},
        {"plain http off loopback", QStringLiteral("http://themes.example/a.png"), "refused the address", 0},
        {"no scheme we send to", QStringLiteral("ftp://127.0.0.1/a.png"), "refused the address", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new collector for each case, so the count below covers this address alone.
        test::DebugLines lines;
        NetworkThemeImages& images = NetworkThemeImages::instance();
        EXPECT_TRUE(test::await(images.load(c.url), 10000).isNull());
        EXPECT_EQ(images.state(c.url), NetworkThemeImages::State::failed);
        EXPECT_TRUE(images.image(c.url).isNull());
        EXPECT_TRUE(loadThemeImage(ThemeImageRef::address(c.url)).isNull());
        // Checked after the repeated asks, so a second log line from any of them would show. It
        // must be fatal, because the next lines read the first entry.
        ASSERT_EQ(lines.all.size(), 1);
        EXPECT_TRUE(lines.all[0].startsWith(QStringLiteral("Tavrin: could not load the theme image ") + c.url))
            << lines.all[0].toStdString();
        EXPECT_TRUE(lines.all[0].contains(QString::fromUtf8(c.why))) << lines.all[0].toStdString();
        const QUrl url(c.url);
        // The two refused addresses name no port, so QUrl gives -1, which can't match the server's
        // port, and zero requests are expected.
        EXPECT_EQ(server.count(url.path().toUtf8()), url.port() == server.port() ? c.requests : 0);
    }
}

TEST(ThemeAddresses, OnlyHttpsOrLoopbackOnTheSameHost)
{
    struct Case {
        const char* url;
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {"https://themes.example/a/theme.json", "themes.example", true},
        {"http://themes.example/a/theme.json", "themes.example", false}, // down to plain http
        {"https://elsewhere.example/a/theme.json", "themes.example", false},
        {"http://127.0.0.1:8080/a/theme.json", "127.0.0.1", true},
        {"http://[::1]:8080/a/theme.json", "::1", true},
        {"http://127.0.0.2:8080/a/theme.json", "127.0.0.1", false},
        {"https://user@themes.example/a", "themes.example", false},
        {"ftp://themes.example/a", "themes.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isThemeAddressOn(QUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.host)), c.allowed);
    }
}

// Both catalogue entries redirect to the same manifest path, one within the host and one by
// another host name. Only the first may produce a theme.
TEST(CatalogueRedirects, AreFollowedOnlyWithinTheCataloguesHost)
{
    test::FakeHttpServer server;
    const auto manifest = [](const char* id) {
        return test::FakeReply{200, QByteArray(R"({"id": ")") + id + R"(", "name": "Pack"})"};
    };
    const auto moved = [](QByteArray to) {
        test::FakeReply reply{302, "moved"};
        reply.contentType = "text/plain";
        reply.headers = {{"Location", to}};
        return reply;
    };
    server.script("GET", "/themes/catalog.json",
                  {{200, R"({"themes": [{"manifest": "near/theme.json"}, {"manifest": "far/theme.json"}]})"}});
    server.script("GET", "/themes/near/theme.json", {moved("/themes/real/theme.json")});
    server.script("GET", "/themes/real/theme.json", {manifest("near")});
    // Same port and path as the good redirect, so the host name is what tells the two apart.
    server.script("GET", "/themes/far/theme.json",
                  {moved(QStringLiteral("http://localhost:%1/themes/real/theme.json").arg(server.port()).toUtf8())});
    const QList<RemoteTheme> themes = test::await(fetchRemoteThemes(server.base()), 20000);
    ASSERT_EQ(themes.size(), 1);
    EXPECT_EQ(themes[0].pack.id, QStringLiteral("near"));
    // One request for the shared target: the near redirect was followed and the far one was
    // dropped before anything was sent to its target.
    EXPECT_EQ(server.count("/themes/real/theme.json"), 1);
}

} // namespace
} // namespace tavrin::theme

namespace tavrin::widgets {
namespace {

TEST(ThemeImageWidget, NetworkImagesShowWholeAndCentredOthersCover)
{
    // This test has no fixture to clear the shared store, so it does so itself here and at its
    // end.
    theme::NetworkThemeImages::instance().reset();
    test::FakeHttpServer server;
    server.script("GET", "/wide.png", {theme::image(theme::png(400, 100, Qt::blue))});
    const QString url = server.base() + "/wide.png";
    ThemeImage shown(theme::ThemeImageRef::address(url));
    shown.resize(100, 100);
    EXPECT_FALSE(shown.showsImage());
    test::await(theme::NetworkThemeImages::instance().load(url));
    EXPECT_TRUE(shown.showsImage());
    const QImage shot = shown.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(50, 50)), QColor(Qt::blue));
    // The 400 by 100 picture shrinks to 100 by 25 and covers y from 37.5 to 62.5, so y 50 is
    // inside it and y 10 is not.
    EXPECT_NE(QColor(shot.pixel(50, 10)), QColor(Qt::blue)); // above the shrunk image
    // Shrunk to fit when larger, never blown up when smaller.
    EXPECT_EQ(shown.placement({400, 100}, {0, 0, 100, 100}), QRectF(0, 37.5, 100, 25));
    // Smaller than the area, so it keeps its size and is centred: (100 - 40) / 2 = 30 and (100 -
    // 20) / 2 = 40.
    EXPECT_EQ(shown.placement({40, 20}, {0, 0, 100, 100}), QRectF(30, 40, 40, 20));

    QTemporaryDir dir;
    ASSERT_TRUE(QImage::fromData(theme::png(40, 20)).save(dir.filePath("tile.png")));
    ThemeImage file(theme::ThemeImageRef::file(dir.filePath("tile.png")));
    // A file picture covers the area instead: the larger of 100 / 40 and 100 / 20 is 5, giving 200
    // by 100, and the extra width is split evenly, so x is (100 - 200) / 2 = -50.
    EXPECT_EQ(file.placement({40, 20}, {0, 0, 100, 100}), QRectF(-50, 0, 200, 100));
    EXPECT_TRUE(file.showsImage());
    ThemeImage missing(theme::ThemeImageRef::file(dir.filePath("gone.png")));
    EXPECT_FALSE(missing.showsImage());

    try {
        ThemeImage unset{theme::ThemeImageRef{}};
        ADD_FAILURE() << "an unset reference was accepted";
    } catch (const BadState& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ThemeImage built from an unset ThemeImageRef"));
    }
    theme::NetworkThemeImages::instance().reset();
}

} // namespace
} // namespace tavrin::widgets
