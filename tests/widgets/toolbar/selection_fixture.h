/*
 * Drives the tool bar's selection tools the way a user would: select blocks, wait for the bar to
 * offer a control, tap it, then search the application's shown widgets for what opened. The steps
 * lean on one another: shows() should pass before tapControl(), and opened() follows the tap.
 * Deferred deletions are posted by hand while waiting, so closed popovers really go and their
 * flows can finish. Notices are read from the snack bar shown on the host window.
 */
#pragma once

// The tool bar in a shown window with the selection's popovers and dialogs
// found as they open.

#include "widgets/toolbar/toolbar_fixture.h"

#include "state/repository/undo_manager.h"
#include "state/workspace/workspace_state.h"
#include "widgets/common/snack_bar.h"

#include <QApplication>
#include <QMouseEvent>

namespace tavrin::test {

class SelectionToolbarTest : public ToolbarTest {
protected:
    void SetUp() override
    {
        ToolbarTest::SetUp();
        host->show();
        // GoogleTest skips the test body after a fatal failure in SetUp, so tests can count on an
        // exposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    }
    void TearDown() override
    {
        closePopups();
        ToolbarTest::TearDown();
    }
    void select(const QStringList& ids) { c().read(state::selectionProvider.notifier()).selectMany(ids); }
    bool shows(const QString& key)
    {
        // The bar is settled again on each poll, because its keys follow a selection that may have
        // just changed.
        return waitUntil([&] {
            settleBar();
            return keys().contains(key);
        });
    }
    // Pumps the loop until the condition holds, deleting what waits for a
    // deferred deletion (a closed popover ends its flow only then).
    static bool settled(const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        return waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return condition();
            },
            timeoutMs);
    }
    static void pump(int ms = 20)
    {
        drainEvents(ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents(5);
    }
    // The shown widget of that kind, a window itself or inside one.
    template <typename W>
    W* opened(int tries = 60)
    {
        // Pumping comes before looking, so tries = 1 still sees the effect of queued events.
        for (int i = 0; i < tries; ++i) {
            pump(5);
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible())
                    continue;
                if (auto* w = qobject_cast<W*>(top))
                    return w;
                for (W* w : top->findChildren<W*>())
                    if (w->isVisible())
                        return w;
            }
        }
        return nullptr;
    }
    template <typename W>
    bool goneAll()
    {
        return settled([&] { return opened<W>(1) == nullptr; });
    }
    void tapControl(const QString& key)
    {
        const widgets::ToolbarControl* control = toolRow().control(key);
        // A failed assertion leaves just this helper; the caller goes on and fails at its own
        // check for the opened widget.
        ASSERT_TRUE(control) << key.toStdString();
        const auto tap = control->tap(0);
        ASSERT_TRUE(tap) << key.toStdString() << " is disabled";
        tap();
        drainEvents(10);
    }
    void dropNotice() { delete widgets::shownSnackBar(host); }
    QString notice()
    {
        const widgets::SnackBar* bar = widgets::shownSnackBar(host);
        return bar ? bar->text() : QString();
    }
    bool noticeIs(const QString& text)
    {
        return settled([&] { return notice() == text; });
    }
    std::optional<QString> undoLabel() { return c().read(state::undoManagerProvider).undoLabel; }
    void closePopups()
    {
        // The cap of ten keeps a popup that refuses to close from hanging the teardown.
        for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
        drainEvents(10);
    }
    // A tap sent to the widget itself, past the popup's routing.
    static void tap(QWidget* widget, QPointF at = {-1, -1})
    {
        ASSERT_TRUE(widget);
        // A negative x, the default, stands for the widget's centre.
        if (at.x() < 0)
            at = QRectF(widget->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(widget, &release);
        drainEvents(5);
    }
};

} // namespace tavrin::test
