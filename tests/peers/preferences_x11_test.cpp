// The Appearance card on a real X server, worked by xdotool: a click on
// "Mint" changes the window's _NET_WM_ICON as xprop reads it, and a new
// start keeps it; a click on "Dark & Neon" leaves only its packs (a
// screenshot of the grid goes to the test's output folder). Run by the
// preferences_x11 entry under Xvfb; skipped in the offscreen suite.
#include "platform/desktop/app_icon.h"
#include "state/settings/companion_settings_provider.h"
#include "support/x11_tools.h"
#include "theme/theme_pack.h"
#include "widgets/app_scope_fixture.h"
#include "widgets/settings/appearance_card.h"
#include "widgets/theme/app_icon_driver.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using namespace tavrin;
using namespace tavrin::widgets::settings;

QString q(const char* text) { return QString::fromUtf8(text); }

// What xprop reads of the window's icon property, hashed; empty without one.
QByteArray wmIcon(const QWidget* window)
{
    QProcess xprop;
    xprop.start(q("xprop"), {q("-id"), QString::number(window->winId()), q("_NET_WM_ICON")});
    if (!xprop.waitForFinished(10000))
        return {};
    const QByteArray out = xprop.readAllStandardOutput();
    if (!out.contains("CARDINAL"))
        return {};
    return QCryptographicHash::hash(out.mid(out.indexOf('=')), QCryptographicHash::Sha256).toHex();
}

class PreferencesX11 : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return q("TAVRIN_X11_PREFERENCES"); }
    QString check() const override { return q("preferences_x11"); }
    QStringList tools() const override { return {q("xdotool"), q("xprop")}; }

    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        AppIcon::_forget();
        host->setWindowTitle(q("Tavrin appearance"));
        host->setGeometry(40, 40, 1000, 900);
        show(host);
    }
    void TearDown() override
    {
        if (ready())
            AppIcon::_forget();
        X11Check::TearDown();
    }
    void show(QWidget* window)
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return window->isActiveWindow(); }, 10000));
        test::drainEvents(200);
    }
    template <typename Rows>
    void click(Rows* rows, const QString& key)
    {
        const auto* hit = rows->hit(key);
        ASSERT_TRUE(hit) << key.toStdString();
        test::xClickAt(rows->mapToGlobal(hit->rect.center().toPoint()));
    }
};

TEST_F(PreferencesX11, ClickingMintChangesTheWindowIconAndANewStartKeepsIt)
{
    auto* icons = new AppIconPicker(host);
    icons->setGeometry(20, 20, 600, 120);
    new widgets::AppIconDriver(host);
    icons->show();
    // The stored default is applied first.
    QByteArray lilac;
    ASSERT_TRUE(test::waitUntil([&] { return !(lilac = wmIcon(host)).isEmpty(); }, 10000));

    click(icons, q("icon/mint"));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::companionSettingsProvider).appIcon == q("mint"); }));
    QByteArray mint;
    ASSERT_TRUE(test::waitUntil([&] { return !(mint = wmIcon(host)).isEmpty() && mint != lilac; }, 10000));
    EXPECT_TRUE(icons->selected(q("icon/mint")));
    EXPECT_TRUE(QFile::exists(home.appSupport() + q("/app_icons/v1-mint.ico")));

    // A new start: nothing applied yet, a new window, the stored choice.
    AppIcon::_forget();
    QGuiApplication::setWindowIcon(QIcon());
    auto* next = new QWidget;
    next->setAttribute(Qt::WA_DeleteOnClose);
    new ProviderScope({state::databaseProvider.overrideWithValue(db)}, next);
    next->setGeometry(80, 80, 400, 300);
    new widgets::AppIconDriver(next);
    show(next);
    EXPECT_TRUE(test::waitUntil([&] { return wmIcon(next) == mint; }, 10000));
    delete next;
}

TEST_F(PreferencesX11, ClickingDarkAndNeonLeavesOnlyItsPacks)
{
    auto* picker = new ThemePackPicker(host);
    picker->setGeometry(20, 20, 520, 860);
    picker->show();
    test::drainEvents(100);
    click(picker, q("chip/Dark & Neon"));
    ASSERT_TRUE(test::waitUntil([&] { return picker->category() == theme::ThemeCategory::darkNeon; }));
    test::drainEvents(100);
    int cards = 0;
    for (const QString& key : picker->hitKeys()) {
        if (!key.startsWith(q("pack/")))
            continue;
        ++cards;
        const theme::ThemePack pack = theme::themePackById(key.mid(5));
        EXPECT_EQ(pack.category, theme::ThemeCategory::darkNeon) << key.toStdString();
    }
    EXPECT_GT(cards, 0);
    const QString shots = qEnvironmentVariable("TAVRIN_X11_SHOTS");
    if (!shots.isEmpty())
        picker->grab().save(shots + q("/dark-and-neon.png"));
}

} // namespace
