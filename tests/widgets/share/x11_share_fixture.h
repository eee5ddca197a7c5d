#pragma once

// The share and recap sheets worked by the X server's own pointer and
// keyboard: waiting for a sheet, clicking while this process keeps
// answering, and typing a path into Qt's save dialog.

#include "widgets/toolbar/x11_toolbar_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <functional>
#include <memory>

namespace tavrin::test {

class X11ShareTest : public X11ToolbarTest {
protected:
    static bool until(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        return waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return condition();
            },
            timeoutMs);
    }
    // The last visible widget of that class, waiting for one.
    template <typename W>
    W* shown()
    {
        W* found = nullptr;
        until([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible())
                    continue;
                if (auto* self = qobject_cast<W*>(top))
                    found = self;
                for (W* w : top->findChildren<W*>())
                    if (w->isVisible())
                        found = w;
            }
            return found != nullptr;
        });
        return found;
    }
    // The pointer's click runs while this process keeps answering.
    static void clickAt(QPoint at)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                       QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1"),
                       QStringLiteral("sleep"), QStringLiteral("0.2")});
        for (int i = 0; i < 1000 && process.state() != QProcess::NotRunning; ++i)
            drainEvents(10);
        EXPECT_EQ(process.exitCode(), 0);
    }
    static void clickWidget(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        clickAt(widget->mapToGlobal(widget->rect().center()));
    }
    // Qt's save dialog runs its own loop: once it shows with its field
    // focused, the path is typed and Enter pressed from outside.
    class SaveDialogTyping {
    public:
        explicit SaveDialogTyping(QString path) : m_path(std::move(path))
        {
            m_watch.setInterval(100);
            QObject::connect(&m_watch, &QTimer::timeout, [this] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* dialog = qobject_cast<QFileDialog*>(top);
                    if (!dialog || !dialog->isVisible() || !qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                        continue;
                    m_watch.stop();
                    // "type" takes every word after it as text: three runs.
                    m_typing.start(QStringLiteral("sh"),
                                   {QStringLiteral("-c"),
                                    QStringLiteral("sleep 0.3; xdotool key ctrl+a; xdotool type --delay 15 \"$1\"; "
                                                   "sleep 0.3; xdotool key Return"),
                                    QStringLiteral("sh"), m_path});
                    return;
                }
            });
            m_watch.start();
        }
        ~SaveDialogTyping() { m_typing.waitForFinished(5000); }

    private:
        QString m_path;
        QProcess m_typing;
        QTimer m_watch;
    };
};

} // namespace tavrin::test
