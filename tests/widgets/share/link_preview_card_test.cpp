/*
 * Tests the link preview card against a fake web server. A card asks the web API of the
 * ProviderScope on its host for a preview, loads the picture through the loader it is given, and
 * passes the address to its opener when tapped. Each test therefore sets the server's replies,
 * calls scope(), and creates cards after that. Replies arrive later, so the tests rebuild a card
 * inside the wait until it has its preview, and then look at its layout or at the requests
 * counted.
 */
#include "platform/reactive/provider_scope.h"
#include "state/online/web_api.h"
#include "support/fake_web_api.h"
#include "support/wait.h"
#include "widgets/share/link_preview_card.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using test::FakeWebApi;

QString q(const char* s) { return QString::fromUtf8(s); }

Task<std::optional<QString>> tokenTok() { co_return QStringLiteral("tok"); }

// The two picture loaders: one finds nothing, the other returns a 40 x 30 image without touching
// the network.
Task<std::optional<QImage>> noPicture(QString) { co_return std::nullopt; }
Task<std::optional<QImage>> aPicture(QString)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    co_return image;
}

// Cards and scope are children of the host, which is how a card comes under the scope's web API.
class LinkPreviewCardTest : public ::testing::Test {
protected:
    // Cards under one scope whose web API is the fake (or none).
    void scope(bool withService = true)
    {
        std::shared_ptr<state::TavrinApi> api;
        if (withService)
            api = std::make_shared<state::WorkerApi>(fake.base(), &tokenTok);
        else
            api = std::make_shared<state::AbsentApi>();
        // Parented to the host, so the scope lives as long as the cards made under it.
        new ProviderScope({state::tavrinApiProvider.overrideWithValue(api)}, &host);
    }
    // The opener and the loader are set before the first build, so no card is built here without
    // them. The size is set first too, giving the build a real width.
    LinkPreviewCard* card(const char* address, LinkPreviewCard::ImageLoader loader = &noPicture)
    {
        auto* c = new LinkPreviewCard(q(address), &host);
        // The parameter hides the member of the same name, hence the explicit this.
        c->setOpener([this](const QString& opened) { this->opened.append(opened); });
        c->setImageLoader(std::move(loader));
        c->resize(600, 120);
        c->rebuildNow();
        return c;
    }
    // The point is near the top left, low enough in y to fall on the single text line of a card
    // without a preview.
    static void tap(LinkPreviewCard* c)
    {
        QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
    }

    // Declared before the host on purpose: members are destroyed in reverse order, so the cards
    // and their scope go before the server they talk to.
    FakeWebApi fake;
    QWidget host;
    QStringList opened;
};

TEST_F(LinkPreviewCardTest, AnAddressShownTwiceIsFetchedOnceAndATapOpensTheResolvedAddress)
{
    fake.on("GET", "/v1/unfurl",
            {FakeWebApi::ok(R"({"url":"https://example.org/final","title":"Example","site":"Example site"})")});
    scope();
    LinkPreviewCard* first = card("http://example.org");
    LinkPreviewCard* second = card("http://example.org");
    // The cards are rebuilt on every poll, because the reply comes in after they were first built.
    ASSERT_TRUE(test::waitUntil([&] {
        first->rebuildNow();
        second->rebuildNow();
        return first->preview() && second->preview();
    }));
    EXPECT_EQ(fake.count("/v1/unfurl"), 1);
    EXPECT_EQ(first->preview()->title, q("Example"));

    // Shown again later in the run: still the one fetch.
    LinkPreviewCard* later = card("http://example.org");
    // Gives a second request time to show up, so that the unchanged count below means something.
    test::drainEvents(30);
    later->rebuildNow();
    EXPECT_TRUE(later->preview());
    EXPECT_EQ(fake.count("/v1/unfurl"), 1);

    tap(first);
    // The address from the reply is opened, not the http one the card was made with.
    EXPECT_EQ(opened, QStringList{q("https://example.org/final")});
}

TEST_F(LinkPreviewCardTest, WithoutTheServiceTheCardIsThePlainAddressAndStillOpensIt)
{
    scope(false);
    LinkPreviewCard* c = card("https://example.org/typed");
    test::drainEvents(30);
    c->rebuildNow();
    EXPECT_EQ(c->preview(), std::nullopt);
    // A card without a preview is exactly one line of 13 px text high. The font is copied from the
    // card so that the family matches.
    EXPECT_EQ(c->heightForWidth(600), QFontMetrics([&] {
                  QFont f = c->font();
                  f.setPixelSize(13);
                  return f;
              }()).height());
    tap(c);
    EXPECT_EQ(opened, QStringList{q("https://example.org/typed")});
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(LinkPreviewCardTest, TheCardLaysOutWhatThePreviewHas)
{
    // Joined into the JSON below, where the raw string stops just after the opening quote of the
    // image value and the last piece closes it.
    const QByteArray image = fake.base().toUtf8() + "/img/1.png";
    fake.on("GET", "/v1/unfurl",
            {FakeWebApi::ok(R"({"url":"https://a.test","title":"Only a title"})"),
             FakeWebApi::ok(R"({"url":"https://b.test","title":"T","description":"Some words","site":"B","image":")"
                            + image + "\"}")});
    scope();
    LinkPreviewCard* bare = card("https://a.test");
    ASSERT_TRUE(test::waitUntil([&] {
        bare->rebuildNow();
        return bare->preview().has_value();
    }));
    // 900 is wider than a card may be, so this also checks the cap at kMaxWidth.
    auto layout = bare->layoutFor(900);
    EXPECT_EQ(layout.card.width(), LinkPreviewCard::kMaxWidth);
    EXPECT_TRUE(layout.site.isEmpty());
    EXPECT_TRUE(layout.description.isEmpty());
    EXPECT_TRUE(layout.thumbnail.isEmpty());
    // With no picture beside it, the title gets the whole card less the padding on both sides.
    EXPECT_EQ(layout.title.width(), LinkPreviewCard::kMaxWidth - 2 * LinkPreviewCard::kPadding);
    EXPECT_EQ(layout.titleLines, QStringList{q("Only a title")});

    // The same preview with a picture that loads and with one that does not.
    for (const bool loads : {true, false}) {
        fake.clear();
        fake.on("GET", "/v1/unfurl",
                {FakeWebApi::ok(R"({"url":"https://b.test","title":"T","description":"Some words","site":"B","image":")"
                                + image + "\"}")});
        // Two addresses, because one that was already fetched is not fetched again and the second
        // card would not get a request of its own.
        const QByteArray address = loads ? "https://b.test/1" : "https://b.test/2";
        LinkPreviewCard* full = card(address.constData(), loads ? LinkPreviewCard::ImageLoader(&aPicture)
                                                                : LinkPreviewCard::ImageLoader(&noPicture));
        ASSERT_TRUE(test::waitUntil([&] {
            full->rebuildNow();
            return full->preview().has_value();
        }));
        // The preview can be there before the picture, so the loader gets time to finish. Without
        // a picture this also shows that no thumbnail turns up late.
        test::drainEvents(30);
        EXPECT_EQ(full->showsThumbnail(), loads);
        layout = full->layoutFor(400);
        EXPECT_EQ(layout.card.width(), 400);
        EXPECT_FALSE(layout.site.isEmpty());
        EXPECT_FALSE(layout.description.isEmpty());
        // QRect::bottom() is the last row inside, so 1 is added to reach the first row below: top
        // 10 and height 16 give a bottom of 25, and the gap starts at 26. The same holds for
        // right() further down.
        EXPECT_EQ(layout.description.top(), layout.title.bottom() + 1 + LinkPreviewCard::kDescriptionGap);
        if (loads) {
            // The thumbnail has a size of its own, whatever the picture's 40 x 30.
            EXPECT_EQ(layout.thumbnail.size(), QSize(96, 72));
            EXPECT_EQ(layout.thumbnail.left(), layout.title.right() + 1 + LinkPreviewCard::kThumbGap);
            // The short text here is lower than the picture, so the thumbnail alone sets the
            // height.
            EXPECT_EQ(layout.card.height(), 72 + 2 * LinkPreviewCard::kPadding);
        } else {
            EXPECT_TRUE(layout.thumbnail.isEmpty());
            EXPECT_EQ(layout.title.width(), 400 - 2 * LinkPreviewCard::kPadding);
        }
    }
}

TEST_F(LinkPreviewCardTest, LongTextIsCutToItsLines)
{
    // 1000 characters, far more than the two title lines and three description lines can hold at a
    // width of 300.
    const QString words = QString(q("word ")).repeated(200);
    fake.on("GET", "/v1/unfurl",
            {FakeWebApi::ok("{\"url\":\"https://c.test\",\"title\":\"" + words.toUtf8() + "\",\"description\":\""
                            + words.toUtf8() + "\"}")});
    scope();
    LinkPreviewCard* c = card("https://c.test");
    ASSERT_TRUE(test::waitUntil([&] {
        c->rebuildNow();
        return c->preview().has_value();
    }));
    const auto layout = c->layoutFor(300);
    EXPECT_EQ(layout.titleLines.size(), 2);
    EXPECT_EQ(layout.descriptionLines.size(), 3);
    EXPECT_TRUE(layout.descriptionLines.last().endsWith(QChar(0x2026)));
    EXPECT_EQ(layout.description.height(), 3 * 16); // 12 px at a line height of 1.35
    // A paint of the card runs clean at every width the layout may meet.
    for (const int width : {600, 300, 40}) {
        // The height follows the width each time, as more wrapping makes a card taller. At 40 px
        // there is hardly any room left for text, and the render has no expectation beyond running
        // to its end.
        c->resize(width, c->heightForWidth(width));
        QImage canvas(c->size(), QImage::Format_ARGB32);
        c->render(&canvas);
    }
}

} // namespace
} // namespace tavrin::widgets
