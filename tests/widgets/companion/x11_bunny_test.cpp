// The dashboard bunny in a real window under Xvfb, over the touch catcher,
// standing still as over a static wallpaper: four clicks on it within six
// seconds put its speech bubble above it on the screen (taken by
// ImageMagick's import), and a press held 0.6 s on it opens the coat
// dialog. Run by the widgets_x11_bunny check, which sets TAVRIN_X11_BUNNY;
// skipped offscreen.
#include "widgets/companion/hero_bunny.h"

#include "theme/theme_pack_providers.h"
#include "widgets/app_scope_fixture.h"
#include "widgets/companion/bunny_coat_dialog.h"
#include "widgets/atmosphere/asmr_touch_layer.h"

#include "support/wait.h"
#include "support/x11_tools.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Bunny : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return s("TAVRIN_X11_BUNNY"); }
    QString check() const override { return s("widgets_x11_bunny"); }
    QStringList tools() const override { return {s("xdotool"), s("import")}; }
    std::vector<Override> moreOverrides() override
    {
        return {theme::activeThemePackProvider.overrideWithValue(theme::themePackById(s("bunny")))};
    }
};

// Pixels of the bubble's cream fill within `rect` of the screen.
int creamIn(const QImage& screen, QRect rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += screen.valid(x, y) && (screen.pixel(x, y) | 0xFF000000) == SpeechBubble::kFill;
    return count;
}

QImage screenshot()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(s("screen.png"));
    QProcess shot;
    shot.start(s("import"), {s("-window"), s("root"), file});
    if (!test::waitUntil([&] { return shot.state() == QProcess::NotRunning; }, 10000))
        return {};
    return QImage(file);
}

TEST_F(X11Bunny, FourClicksBringTheBubbleAndAHoldTheCoat)
{
    host->setWindowTitle(s("Tavrin bunny"));
    host->setGeometry(60, 60, 1000, 400);
    auto* ground = new QWidget(host);
    ground->setGeometry(0, 0, 1000, 400);
    ground->setStyleSheet(s("background: #3a5a40"));
    auto* catcher = new AsmrTapCatcher(host);
    catcher->setGeometry(0, 0, 1000, 400);
    auto* bunny = new HeroBunny(false, host);
    bunny->setGeometry(0, 0, 1000, 400);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    test::drainEvents(300);

    // At 0.3 of the width, its feet at 0.94 of the height: a 72 px bunny.
    const QPoint at = bunny->mapToGlobal(QPoint(300, 376 - 36));
    const QRect above(bunny->mapToGlobal(QPoint(200, 376 - 72 - 80)), QSize(200, 80));
    const QImage before = screenshot();
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(creamIn(before, above), 0);

    test::xClickAt(at, 4, 300);
    ASSERT_TRUE(test::waitUntil([&] { return bunny->state().lastMoment == models::BunnyMoment::tapSpam; }, 5000));
    EXPECT_EQ(bunny->state().animation, s("flail"));
    test::drainEvents(400); // the bubble's fade
    const QImage after = screenshot();
    ASSERT_FALSE(after.isNull());
    EXPECT_GT(creamIn(after, above), 300);

    QProcess press;
    press.start(s("xdotool"), {s("mousemove"), QString::number(at.x()), QString::number(at.y()), s("sleep"), s("0.2"),
                               s("mousedown"), s("1"), s("sleep"), s("0.6"), s("mouseup"), s("1")});
    companion::BunnyCoatDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<companion::BunnyCoatDialog*>(top); found && found->isVisible())
                    dialog = found;
            return dialog != nullptr;
        },
        5000));
    ASSERT_TRUE(test::waitUntil([&] { return press.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(bunny->state().animation, s("curious"));
    dialog->done(0);
    test::drainEvents(100);
}

} // namespace
} // namespace tavrin::widgets
