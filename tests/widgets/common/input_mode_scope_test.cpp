// The input kind as the root's scope sees the window's events: pointer
// devices, navigation keys, and the controls that follow it.
#include "widgets/app_scope_fixture.h"

#include "state/workspace/input_kind.h"
#include "theme/ui_metrics.h"
#include "widgets/common/input_mode_scope.h"
#include "widgets/timeline/lane_header_tile.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using state::InputKind;
using Device = QInputDevice::DeviceType;
using Pointer = QPointingDevice::PointerType;

// The input kind is one shared value outside the fixture, so each test starts from mouse and hands
// mouse back. Events go through sendEvent or QTest, which deliver before they return, so a test
// can read kind() straight after sending.
class InputModeScopeTest : public test::AppScopeTest {
protected:
    void SetUp() override
    {
        AppScopeTest::SetUp();
        // Set before the scope exists, so this reset cannot reach the touch callback and be
        // counted in touchChanges.
        state::inputKind().set(InputKind::mouse);
        first = new QLineEdit(host);
        second = new QLineEdit(host);
        second->move(0, 40);
        scope = new InputModeScope(host, [this] { ++touchChanges; });
        host->show();
        test::drainEvents(10);
    }
    void TearDown() override
    {
        // A test may end on touch or keyboard. Without this the kind would carry over to whatever
        // runs next in the same process.
        state::inputKind().set(InputKind::mouse);
        AppScopeTest::TearDown();
    }
    // A press (or a hover) from a device of that kind on the widget.
    void pointer(Device type, Pointer tip, QWidget* on, bool pressed = true)
    {
        // Counts up across all tests in the run, so no two of these made-up devices share an id.
        static int id = 1000;
        const QPointingDevice device(QStringLiteral("test device"), ++id, type, tip, QInputDevice::Capability::Position,
                                     1, 3);
        // A press names the left button both as the cause and as held down. A hover is a move with
        // no button at all, which is how the mouse can be seen without a click.
        QMouseEvent e(pressed ? QEvent::MouseButtonPress : QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3),
                      QPointF(3, 3), pressed ? Qt::LeftButton : Qt::NoButton, pressed ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier, &device);
        QApplication::sendEvent(on, &e);
        if (pressed) {
            // The release carries the left button as its cause and none as still held. It ends the
            // press, so the next call starts with no button down.
            QMouseEvent up(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                           Qt::NoButton, Qt::NoModifier, &device);
            QApplication::sendEvent(on, &up);
        }
    }
    InputKind kind() const { return state::inputKind().value(); }

    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    InputModeScope* scope = nullptr;
    int touchChanges = 0;
};

TEST_F(InputModeScopeTest, PointerDevicesSetTheKind)
{
    EXPECT_EQ(kind(), InputKind::mouse);
    EXPECT_FALSE(state::usingTouch());
    EXPECT_EQ(state::toText(kind()), QStringLiteral("InputKind.mouse"));
    struct Case {
        const char* name;
        InputKind from;
        Device device;
        Pointer tip;
        InputKind to;
    };
    // Where a switch is expected, the starting kind differs from the result, so a device that had
    // no effect would fail its row. The unknown device is tried from touch and from keyboard to
    // show that it keeps the current kind instead of falling back to a fixed one.
    const Case cases[] = {
        {"finger", InputKind::mouse, Device::TouchScreen, Pointer::Finger, InputKind::touch},
        {"pen", InputKind::mouse, Device::Stylus, Pointer::Pen, InputKind::touch},
        {"eraser", InputKind::keyboard, Device::Stylus, Pointer::Eraser, InputKind::touch},
        {"mouse", InputKind::touch, Device::Mouse, Pointer::Generic, InputKind::mouse},
        {"touchpad", InputKind::touch, Device::TouchPad, Pointer::Generic, InputKind::mouse},
        {"unknown device", InputKind::touch, Device::Unknown, Pointer::Unknown, InputKind::touch},
        {"unknown device", InputKind::keyboard, Device::Unknown, Pointer::Generic, InputKind::keyboard},
    };
    for (const Case& c : cases) {
        state::inputKind().set(c.from);
        pointer(c.device, c.tip, first);
        EXPECT_EQ(kind(), c.to) << c.name;
    }
    // A finger tap, then the mouse hovering: hover alone switches back.
    pointer(Device::TouchScreen, Pointer::Finger, first);
    ASSERT_TRUE(state::usingTouch());
    pointer(Device::Mouse, Pointer::Generic, first, false);
    EXPECT_EQ(kind(), InputKind::mouse);
    // Only a lower bound: the table above has already gone into and out of touch several times
    // before this last tap and hover.
    EXPECT_GE(touchChanges, 2) << "the interface hears touch come and go";
    // Addresses are compared, so the host must be given the shared desktop metrics object itself,
    // not an equal copy.
    EXPECT_EQ(&theme::metricsOf(host), &theme::UiMetrics::desktop());
}

TEST_F(InputModeScopeTest, NavigationKeysSetKeyboardAndStillMoveTheFocus)
{
    first->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == first; }));
    QTest::keyClick(first, Qt::Key_A);
    EXPECT_EQ(kind(), InputKind::mouse) << "letters do not count";
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_EQ(kind(), InputKind::mouse);
    // Sent to whichever widget has the focus, as a real key would be. The scope has to note the
    // Tab without consuming it, or the focus would stay on the first field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(kind(), InputKind::keyboard);
    EXPECT_EQ(QApplication::focusWidget(), second) << "the Tab still moves the focus";

    // A held arrow: one change, the repeats are ignored.
    state::inputKind().set(InputKind::mouse);
    // Created after the reset to mouse, so that change is not in the count. The first press then
    // gives the one change from mouse to keyboard.
    QSignalSpy changes(&state::inputKind(), &state::InputKindValue::changed);
    QTest::keyPress(second, Qt::Key_Left);
    for (int i = 0; i < 5; ++i) {
        // The last argument marks the event as an auto-repeat, which QTest::keyPress does not do.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(second, &repeat);
    }
    QTest::keyRelease(second, Qt::Key_Left);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(kind(), InputKind::keyboard);
}

TEST_F(InputModeScopeTest, AfterAFingerTapLaneHeadersShowTheirCloseButtonUnhovered)
{
    auto* tile = new TrackHeaderTile(QStringLiteral("default"), QStringLiteral("Lane 1"), host);
    tile->setGeometry(0, 100, 116, 58);
    tile->show();
    test::drainEvents(10);
    EXPECT_FALSE(tile->hovered());
    EXPECT_FALSE(tile->closeShown());
    // The tap lands on the line edit, not on the tile, so the close button can only have appeared
    // because of the input kind.
    pointer(Device::TouchScreen, Pointer::Finger, first);
    EXPECT_TRUE(tile->closeShown());
    EXPECT_FALSE(tile->hovered());
    // Set directly, with no event and no draining before the check, so the tile must answer the
    // new kind at once.
    state::inputKind().set(InputKind::keyboard);
    EXPECT_FALSE(tile->closeShown());
}

} // namespace
} // namespace tavrin::widgets
