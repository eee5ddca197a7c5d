// An animated surface that cannot be seen moving stops its ticker: wholly
// under an opaque view, scrolled out of its scroll area, or on a hidden
// page; seen again (and so painted again), it starts once more. For each of
// the live scene, the marble, the living image and the touch layer.
#include "theme/theme_pack.h"
#include "widgets/atmosphere/ambient_backdrops.h"
#include "widgets/atmosphere/asmr_touch_layer.h"
#include "widgets/atmosphere/live_ambient_backdrop.h"
#include "widgets/atmosphere/scenes/live_theme_scene.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavrin::widgets {
namespace {

using std::chrono::microseconds;

// Runs the same visibility checks over four widget classes by wrapping each in a row of plain
// functions: a factory, a ticker query and a hand-fed tick. Both tests build a fresh window around
// each surface, change how much of it can be seen, and read the ticker state. Covering and
// scrolling away are checked after a tick from the test, while restarting is checked after
// settle() with no tick. The query and tick functions cast without checking, so they must be given
// a widget made by their own row.
struct Surface {
    const char* name;
    std::function<QWidget*(QWidget* parent)> make;
    std::function<bool(QWidget*)> ticking;
    std::function<void(QWidget*, microseconds)> tick;
};

const QList<Surface>& surfaces()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid in
    // each loop.
    static const QList<Surface> all = {
        {"live scene",
         [](QWidget* parent) { return new LiveThemeScene({models::LiveSceneKind::koiPond, 1, 0, true, true, false}, parent); },
         [](QWidget* w) { return static_cast<LiveThemeScene*>(w)->isTicking(); },
         [](QWidget* w, microseconds at) { static_cast<LiveThemeScene*>(w)->onTick(at); }},
        {"marble", [](QWidget* parent) { return new LiveAmbientBackdrop({1, 0, true}, parent); },
         [](QWidget* w) { return static_cast<LiveAmbientBackdrop*>(w)->isTicking(); },
         [](QWidget* w, microseconds at) { static_cast<LiveAmbientBackdrop*>(w)->onTick(at); }},
        {"living image",
         [](QWidget* parent) {
             // The picture is made in memory, so this row needs no image file.
             auto* image = new LivingImageBackdrop({theme::HeroBackdrop{}, 1, false}, parent);
             QImage picture(64, 40, QImage::Format_RGB32);
             picture.fill(Qt::darkCyan);
             image->setImage(picture);
             return image;
         },
         [](QWidget* w) { return static_cast<LivingImageBackdrop*>(w)->isTicking(); },
         [](QWidget* w, microseconds at) { static_cast<LivingImageBackdrop*>(w)->onTick(at); }},
        {"touch layer",
         [](QWidget* parent) {
             auto* touch = new AsmrTouchLayer(theme::ThemePack{}, true, parent);
             touch->setSoundSink({});
             return touch;
         },
         [](QWidget* w) { return static_cast<AsmrTouchLayer*>(w)->isTicking(); },
         [](QWidget* w, microseconds at) { static_cast<AsmrTouchLayer*>(w)->onTick(at); }},
    };
    return all;
}

// Lets queued paints run; the surfaces' own ticks come from the tests.
void settle() { QTest::qWait(60); }

TEST(UnseenSurfaces, UnderAnOpaqueViewTheTickerStopsAndStartsAgainOnceUncovered)
{
    for (const Surface& s : surfaces()) {
        QWidget window;
        window.resize(900, 500); // wider than a compact window
        QWidget* surface = s.make(&window);
        surface->setGeometry(0, 0, 900, 500);
        // Created after the surface, so it is stacked above it. WA_OpaquePaintEvent tells Qt that
        // the widget paints all its pixels, which lets it count as hiding what lies below. It
        // starts hidden so that the surface is first seen ticking.
        auto* cover = new QWidget(&window);
        cover->setAttribute(Qt::WA_OpaquePaintEvent);
        cover->setGeometry(0, 0, 900, 500);
        cover->hide();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(s.ticking(surface)) << s.name;
        s.tick(surface, microseconds(33'333));
        EXPECT_TRUE(s.ticking(surface)) << s.name << ": seen, it goes on";

        cover->show();
        cover->raise();
        // No event loop runs between showing the cover and this tick, so the stop has to come from
        // these calls themselves. The time moves on from 33'333 to 66'666 microseconds, one more
        // frame at 30 a second.
        s.tick(surface, microseconds(66'666));
        EXPECT_FALSE(s.ticking(surface)) << s.name << ": wholly covered";

        // Half uncovered is seen again, and what is seen is painted.
        cover->setGeometry(0, 0, 450, 500);
        // The cover now ends at x = 450, leaving the right half in view. No tick is fed here: the
        // restart must follow from the events run by settle().
        settle();
        EXPECT_TRUE(s.ticking(surface)) << s.name << ": partly uncovered";
    }
}

TEST(UnseenSurfaces, ScrolledOutOfViewOrOnAHiddenPageTheTickerStops)
{
    for (const Surface& s : surfaces()) {
        QScrollArea area;
        area.resize(800, 300);
        auto* content = new QWidget;
        content->setFixedSize(780, 1200);
        QWidget* surface = s.make(content);
        // The surface spans y 900 to 1100 of a 1200 high content, while the view shows roughly the
        // first 300. Scrolling to 800 then shows about 800 to 1100, within the bar's range of
        // about 900.
        surface->setGeometry(0, 900, 780, 200);
        area.setWidget(content);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        s.tick(surface, microseconds(33'333));
        EXPECT_FALSE(s.ticking(surface)) << s.name << ": below the fold";
        area.verticalScrollBar()->setValue(800);
        settle();
        EXPECT_TRUE(s.ticking(surface)) << s.name << ": scrolled into view";
        area.verticalScrollBar()->setValue(0);
        settle();
        s.tick(surface, microseconds(66'666));
        EXPECT_FALSE(s.ticking(surface)) << s.name << ": scrolled away again";
    }
    for (const Surface& s : surfaces()) {
        QStackedWidget pages;
        pages.resize(800, 300);
        QWidget* page = new QWidget;
        QWidget* surface = s.make(page);
        surface->setGeometry(0, 0, 800, 300);
        // The first page added becomes the current one, so the surface is in view when the window
        // opens.
        pages.addWidget(page);
        pages.addWidget(new QWidget);
        pages.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
        EXPECT_TRUE(s.ticking(surface)) << s.name;
        pages.setCurrentIndex(1);
        // Changing the page hides the old one within the call, so the stop is expected at once,
        // without a tick or settle().
        EXPECT_FALSE(s.ticking(surface)) << s.name << ": its page hidden";
        pages.setCurrentIndex(0);
        settle();
        EXPECT_TRUE(s.ticking(surface)) << s.name << ": its page shown again";
    }
}

} // namespace
} // namespace tavrin::widgets
