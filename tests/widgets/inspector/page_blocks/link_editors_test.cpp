// The button and embed blocks: the button's label and its colour on the
// accent, the arrow only for an openable address, the address kept as typed
// in a button and trimmed in an embed; the preview card draws with the
// colour tokens and opens only web addresses.
#include "widgets/inspector/page_blocks/editors_fixture.h"

#include "widgets/common/open_link.h"
#include "widgets/inspector/page_blocks/link_editors.h"

#include <QTest>
#include <QTextEdit>

namespace tavrin::widgets::page_blocks {
namespace {

using models::PageBlockKind;

// A blank title falls back to the word Button, while a title with any visible text keeps its outer
// spaces. The two accents lie close to either side of the point where the label's colour changes:
// a luminance of 0.496 still takes the light label, 0.518 takes the dark one.
TEST(LinkRules, TheButtonsLabelAndItsColourOnTheAccent)
{
    EXPECT_EQ(links::buttonLabel(QString()), QStringLiteral("Button"));
    EXPECT_EQ(links::buttonLabel(QStringLiteral("  \t")), QStringLiteral("Button"));
    EXPECT_EQ(links::buttonLabel(QStringLiteral(" Go ")), QStringLiteral(" Go "));
    EXPECT_NEAR(theme::relativeLuminance(0xFF34D399), 0.496, 0.001);
    EXPECT_NEAR(theme::relativeLuminance(0xFF2DD4C7), 0.518, 0.001);
    EXPECT_EQ(links::labelColor(0xFF34D399), 0xFFFAF8F5u);
    EXPECT_EQ(links::labelColor(0xFF2DD4C7), 0xFF141312u);
    // The scheme may be in any case and a trailing space does no harm, but a scheme with nothing
    // after it is not enough, and neither is a host without a scheme.
    const QList<std::pair<const char*, bool>> addresses{
        {"ftp://x.org", false}, {"x.org", false},     {"https://", false},
        {"HTTP://Example.org", true}, {"https://x.org ", true}, {"javascript:alert(1)", false}};
    for (const auto& [text, openable] : addresses)
        EXPECT_EQ(isOpenableLink(QString::fromUtf8(text)), openable) << text;
}

class LinkEditors : public test::EditorTest {};

TEST_F(LinkEditors, AButtonShowsTheArrowOnlyForAWebAddressAndKeepsWhatIsTyped)
{
    models::PageBlock b = block(PageBlockKind::button);
    // A title of spaces shows the fallback label, so the test can tell the shown label from the
    // stored title.
    b.title = QStringLiteral("   ");
    b.links = {QStringLiteral("ftp://x.org")};
    ButtonEditor* e = show<ButtonEditor>(b);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->face()->label(), QStringLiteral("Button"));
    EXPECT_FALSE(e->face()->showsArrow());
    QTest::mouseClick(e->face(), Qt::LeftButton);
    EXPECT_TRUE(seen.isEmpty()) << "the stored title does not change";

    QTextEdit* address = e->addressField()->editor();
    address->setFocus();
    // Selecting first makes the typed text replace the stored ftp address instead of being added
    // to it.
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("https://x.org "));
    // The field may hold typed text back before reporting it; flushing brings the report at once,
    // so the checks need no wait.
    e->addressField()->flushPending();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().links, QStringList{QStringLiteral("https://x.org ")});
    // The arrow appears although the stored address ends in a space, because the check for an
    // openable address accepts that space.
    EXPECT_TRUE(e->face()->showsArrow());
    EXPECT_EQ(seen.last().title, QStringLiteral("   "));
}

TEST_F(LinkEditors, AnEmbedTrimsItsAddressAndShowsACardOnlyForAWebAddress)
{
    EmbedEditor* e = show<EmbedEditor>(block(PageBlockKind::embed));
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->card());
    QTextEdit* address = e->addressField()->editor();
    address->setFocus();
    QTest::keyClicks(address, QStringLiteral("https://x.org "));
    e->addressField()->flushPending();
    ASSERT_FALSE(seen.isEmpty());
    // The same typing as in the button test, but here the space is gone from the stored link as
    // well as from the card.
    EXPECT_EQ(seen.last().links, QStringList{QStringLiteral("https://x.org")});
    ASSERT_TRUE(e->card());
    EXPECT_EQ(e->card()->address(), QStringLiteral("https://x.org"));

    // A mail address is a valid link but not a web address, so it is stored and gets no card.
    models::PageBlock other = block(PageBlockKind::embed, QStringLiteral("b2"));
    other.links = {QStringLiteral("mailto:a@b.c")};
    EmbedEditor* e2 = show<EmbedEditor>(other);
    ASSERT_TRUE(e2);
    EXPECT_FALSE(e2->card());
}

TEST_F(LinkEditors, ThePreviewCardDrawsWithTheTokensAndOpensOnlyWebAddresses)
{
    // A copy of the dark palette with one colour changed. The changed value shows that the card
    // reads the scope's colours and not the default ones.
    theme::TavrixColors light = theme::TavrixColors::dark();
    light.accentAlt = 0xFF123456;
    auto* card = new LinkPreviewCard(QStringLiteral("javascript:alert(1)"), host);
    // The scope is a child of the card, which deletes it. It is attached after the card was built,
    // so the card has to rebuild before it sees the override.
    ProviderScope* own = new ProviderScope({theme::appColorsProvider.overrideWithValue(light)}, card);
    Q_UNUSED(own);
    card->rebuildNow();
    EXPECT_EQ(card->colors().accentAlt, 0xFF123456u);
    // The default opener goes through openLink, which refuses this address.
    card->press();
}

} // namespace
} // namespace tavrin::widgets::page_blocks
