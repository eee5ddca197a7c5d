// The coat dialog in a test window on a real X server: a swatch and "done"
// clicked by xdotool, the stored coat read back with sqlite3. Run by the
// companion_x11_coat check under Xvfb; skipped in the offscreen suite.
#include "widgets/companion/bunny_coat_dialog.h"

#include "support/x11_tools.h"
#include "theme/bunny_coat.h"
#include "theme/theme_pack_providers.h"
#include "widgets/app_scope_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tavrin;
using namespace tavrin::widgets::companion;

QString q(const char* text) { return QString::fromUtf8(text); }

// The base looks at the flag and the tools named here; the tests run on a real display because
// xdotool sends its clicks through the X server, not through Qt's own event calls.
class X11BunnyCoat : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return q("TAVRIN_X11_CLICKS"); }
    QString check() const override { return q("companion_x11_coat"); }
    QStringList tools() const override { return {q("xdotool"), q("sqlite3")}; }
    std::vector<Override> moreOverrides() override
    {
        return {theme::activeThemePackProvider.overrideWithValue(theme::themePackById(q("bunny")))};
    }

    void SetUp() override
    {
        X11Check::SetUp();
        // When the check is not ready the host is left alone: no window is placed or waited for.
        if (!ready())
            return;
        host->setWindowTitle(q("Tavrin coat"));
        host->setGeometry(60, 60, 1000, 760);
        host->show();
        // A click sent before the window is on the screen would land on nothing, so the test waits
        // for it and then activates it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        QApplication::setActiveWindow(host);
        test::drainEvents(200);
    }
};

TEST_F(X11BunnyCoat, SageAndDoneStoreTheCoatAndShiftTheScene)
{
    // The dialog is started without waiting for its result, because the test itself has to do the
    // clicking that closes it.
    fireAndLog(q("the coat dialog"), showBunnyCoatDialog(host));
    BunnyCoatDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // The call above hands back no dialog, so it is looked for among the top-level windows
        // until one is visible.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<BunnyCoatDialog*>(top); found && found->isVisible())
                dialog = found;
        return dialog != nullptr;
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    test::drainEvents(300);

    int sage = -1;
    // The swatch is found by name, so the order of the table may change without sending the click
    // to another colour.
    for (std::size_t i = 0; i < kCoatSwatches.size(); ++i)
        if (q(kCoatSwatches[i].name) == q("sage"))
            sage = int(i);
    CoatSwatchRow* row = dialog->swatches();
    test::xClickAt(row->mapToGlobal(row->swatchRect(sage).center().toPoint()));
    // Waiting for the choice before pressing done tells a lost click apart from a coat that was
    // not stored.
    ASSERT_TRUE(test::waitUntil([&] { return dialog->chosen() == 0xFFC9D8C0u; }, 3000))
        << "the click did not reach the swatch";
    QPushButton* done = dialog->doneButton();
    test::xClickAt(done->mapToGlobal(done->rect().center()));

    const QString read = q("SELECT companion_json FROM app_stats;");
    // The colour is stored as a decimal number with its alpha: 4291418304 is 0xFFC9D8C0. Reading
    // it with another program shows that it has reached the database file and not just the app's
    // memory.
    EXPECT_TRUE(test::waitUntil([&] { return test::sqliteRead(dbPath(), read).contains(q("\"colour\":4291418304")); },
                                5000))
        << "sqlite3 reads: " << test::sqliteRead(dbPath(), read).toStdString();
    // The preview has to be gone first; then the coat that is read is the stored one and not the
    // one tried on in the dialog.
    ASSERT_TRUE(test::waitUntil([&] { return !c().read(theme::bunnyCoatPreviewProvider).has_value(); }, 3000));
    ASSERT_TRUE(test::waitUntil([&] { return c().read(theme::bunnyCoatProvider) == 0xFFC9D8C0u; }, 3000));
    EXPECT_NEAR(c().read(theme::bunnyHueShiftProvider), 81.06, 0.01);
}

} // namespace
