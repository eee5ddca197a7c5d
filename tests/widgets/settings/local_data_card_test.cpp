// The "Local Data" card over a real repository: what it tells a signed-in
// and a signed-out user about the backup of their tasks.
#include "widgets/settings/card_test_fixture.h"

#include "state/online/account_providers.h"
#include "widgets/settings/local_data_card.h"

namespace tavrin::widgets::settings {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Starts signed out. A test signs a user in or out by writing this provider's notifier.
const StateProvider<std::optional<models::Account>> testAccount(std::nullopt, QStringLiteral("testAccount"));

class LocalDataCardTest : public test::CardTest {
protected:
    // The account provider watches testAccount instead of reading it once, so a later set() in a
    // test reaches a card that is already on screen.
    std::vector<Override> moreOverrides() override
    {
        return {state::accountProvider.overrideWith([](Ref& ref) { return ref.watch(testAccount); })};
    }
    // Keeps just the Paragraph rows of the variant, in row order. An empty list means the card
    // holds no paragraph, whatever other rows it has.
    static QStringList paragraphs(const LocalDataCard& card)
    {
        QStringList out;
        for (const ControlRow& row : card.rows())
            if (const auto* p = std::get_if<Paragraph>(&row))
                out << p->text;
        return out;
    }
};

TEST_F(LocalDataCardTest, OnlyASignedInUserIsToldTheirTasksAreBackedUp)
{
    auto* card = place<LocalDataCard>(0, 560, 900);
    host->show();
    card->rebuildNow();
    EXPECT_TRUE(paragraphs(*card).isEmpty()) << paragraphs(*card).join(u'|').toStdString();
    // The exports still open the card.
    ASSERT_FALSE(card->hits().isEmpty());
    EXPECT_TRUE(card->hitKeys().contains(s("EXPORT/JSON")));

    c().read(testAccount.notifier()).set(models::Account{s("u1"), s("ann@example.org"), std::nullopt, std::nullopt});
    // The new account reaches the card through the providers, so its rows are polled instead of
    // read straight after the set.
    waitFor([&] { return !paragraphs(*card).isEmpty(); });
    ASSERT_EQ(paragraphs(*card).size(), 1);
    EXPECT_TRUE(paragraphs(*card).first().startsWith(s("Signed in, the text of your tasks is backed up")));

    // Signing out has to take the paragraph away again, on the same card.
    c().read(testAccount.notifier()).set(std::nullopt);
    waitFor([&] { return paragraphs(*card).isEmpty(); });
}

} // namespace
} // namespace tavrin::widgets::settings
