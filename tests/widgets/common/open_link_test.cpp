// Which texts count as web links, and what opening one starts or shows.
#include "widgets/common/open_link.h"

#include "platform/desktop/platform_profile.h"
#include "widgets/common/snack_bar.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::widgets;
using desktop::PlatformProfile;

namespace {

// Each row goes through isOpenableLink on its own, and a failing row prints its text. Spaces
// around an address and an upper-case scheme are accepted, but a missing scheme is not filled in,
// and a scheme with no host behind it is refused.
TEST(OpenLink, OnlyHttpAndHttpsAddressesWithAHostAreOpenable)
{
    const struct {
        const char* text;
        bool openable;
    } cases[] = {
        {"https://example.com/a?b=1", true},
        {"  http://example.com  ", true},
        {"HTTPS://Example.com", true},
        {"example.com", false},
        {"word", false},
        {"", false},
        {"ftp://example.com", false},
        {"mailto:a@example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"http:///path", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOpenableLink(QString::fromUtf8(c.text)), c.openable) << c.text;
}

class OpenLinkTest : public testing::Test {
protected:
    // The installed profile outlives a test, and its launcher holds a pointer to this fixture, so
    // the plain Linux profile has to go back before the fixture is destroyed.
    void TearDown() override { PlatformProfile::install(PlatformProfile::linuxProfile()); }

    // Installs a launcher that starts no process: it appends the program and its arguments to
    // started as one list and reports the given result to openLink.
    void launcher(bool starts)
    {
        PlatformProfile profile = PlatformProfile::linuxProfile();
        profile.setLauncher([this, starts](const QString& program, const QStringList& arguments) {
            started.append(QStringList{program} + arguments);
            return starts;
        });
        PlatformProfile::install(std::move(profile));
    }

    // An empty string means that no bar exists under the window, or one without text.
    QString notice() const
    {
        const auto* bar = window.findChild<SnackBar*>();
        return bar ? bar->text() : QString();
    }

    QList<QStringList> started;
    QWidget window;
};

TEST_F(OpenLinkTest, StartsTheBrowserWithTheNormalisedAddress)
{
    window.show();
    launcher(true);
    EXPECT_TRUE(openLink(&window, QStringLiteral("  https://example.com/a b ")));
    ASSERT_EQ(started.size(), 1);
    // The outer spaces are trimmed, while the inner one is kept and encoded as %20.
    EXPECT_EQ(started[0], (QStringList{QStringLiteral("xdg-open"), QStringLiteral("https://example.com/a%20b")}));
    EXPECT_EQ(notice(), QString());
}

TEST_F(OpenLinkTest, RefusesOtherTextsAndTellsWhenTheBrowserDoesNotStart)
{
    window.show();
    launcher(true);
    EXPECT_FALSE(openLink(&window, QStringLiteral("file:///home/user/.ssh/id_rsa")));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(notice(), QStringLiteral("Only http and https links can be opened"));

    launcher(false);
    EXPECT_FALSE(openLink(&window, QStringLiteral("https://example.com")));
    // started is not cleared in between, so a count of one belongs to this attempt alone.
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(notice(), QStringLiteral("Could not open that link"));
}

TEST_F(OpenLinkTest, AViewOffScreenShowsNoNotice)
{
    // The window is never shown here, and the second call has no view at all.
    launcher(false);
    EXPECT_FALSE(openLink(&window, QStringLiteral("nope")));
    EXPECT_FALSE(openLink(nullptr, QStringLiteral("https://example.com")));
    EXPECT_EQ(notice(), QString());
}

} // namespace
