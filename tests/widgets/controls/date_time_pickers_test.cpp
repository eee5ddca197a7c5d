// The stock date and time pickers open in the app's own dialog panel, in the
// colour tokens, not as bare platform windows.
#include "platform/reactive/provider_scope.h"
#include "support/pixels.h"
#include "support/wait.h"
#include "theme/app_colors.h"
#include "widgets/controls/date_time_pickers.h"
#include "widgets/views/dialog_frame.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

using test::pixelsNear;

// What the poll below notes while the dialog is open. It holds texts and pictures rather than
// widgets, so the test can look at them after the dialog has closed.
struct Seen {
    QString title;
    QString help;
    bool frameless = false;
    bool appFrame = false;
    QImage panel;
    // The calendar of the date picker or the time field of the time picker, whichever the dialog
    // holds.
    QImage field;
    QImage ok;
};

// Waits for the picker's dialog, looks at it and presses one of its buttons.
void answerWhenOpen(Seen& seen, const QString& button)
{
    // The test is held up in its wait for the picker while the dialog is open, so a timer does the
    // answering from within the event loop. It has no parent and deletes itself; the caller's Seen
    // has to outlive it.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, button] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Until the dialog is up and visible the timer simply tries again, every 5 ms.
        if (!dialog || !dialog->isVisible())
            return;
        // The deletion waits for the event loop, so the captured values stay usable to the end of
        // this call. Stopping the timer keeps it from answering a second time.
        poll->deleteLater();
        poll->stop();
        seen.title = dialog->windowTitle();
        seen.frameless = dialog->windowFlags().testFlag(Qt::FramelessWindowHint);
        seen.appFrame = dynamic_cast<views::DialogFrame*>(dialog) != nullptr;
        if (auto* help = dialog->findChild<QLabel*>(s("pickerHelp")))
            seen.help = help->text();
        // All pictures are taken before any button is pressed, since pressing one closes the
        // dialog.
        seen.panel = dialog->grab().toImage();
        if (auto* calendar = dialog->findChild<QCalendarWidget*>())
            seen.field = calendar->grab().toImage();
        else if (auto* edit = dialog->findChild<QTimeEdit*>())
            seen.field = edit->grab().toImage();
        // A pass of its own, so the OK button is pictured even when Cancel is the one to press.
        for (QPushButton* each : dialog->findChildren<QPushButton*>()) {
            if (each->text() == s("OK"))
                seen.ok = each->grab().toImage();
        }
        for (QPushButton* each : dialog->findChildren<QPushButton*>()) {
            if (each->text() == button) {
                each->click();
                return;
            }
        }
        // Without a button of that name the dialog is dismissed, so the test fails on its result
        // instead of waiting on an open dialog.
        dialog->reject();
    });
    poll->start(5);
}

class Pickers : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(900, 700);
        // The pickers are given the host alone, so its scope is where they find the colours. With
        // the test's own set there, the pixels can be compared with known values.
        new ProviderScope({theme::appColorsProvider.overrideWithValue(colors)}, &host);
        host.show();
    }

    // Three tokens are replaced in the dark set, so the accent checked below is one the test
    // chose.
    theme::TavrixColors colors = theme::TavrixColors::dark().copyWith(0xFF2DD4C7, 0xFF8B5CF6, 0xFFF5A623);
    QWidget host;
    QtDateTimePickers pickers;
};

TEST_F(Pickers, TheDatePickerIsTheAppsDialogInItsColours)
{
    Seen seen;
    // The answer is set up before the picker opens, because the next statement does not return
    // until the dialog has closed.
    answerWhenOpen(seen, s("OK"));
    const std::optional<QDate> day =
        test::await(pickers.pickDate(&host, {QString(), QDate(2026, 3, 14), QDate(2025, 1, 1), QDate(2036, 1, 1)}));
    EXPECT_EQ(day, QDate(2026, 3, 14));
    EXPECT_NE(seen.title, s("Tavrin"));
    EXPECT_EQ(seen.title, s("Select date")) << "the toolkit's words without a help text";
    EXPECT_EQ(seen.help, s("Select date"));
    EXPECT_TRUE(seen.frameless) << "no platform title bar";
    EXPECT_TRUE(seen.appFrame);
    ASSERT_FALSE(seen.panel.isNull());
    // Six pixels below the top edge in the middle, the panel shows its bare surface, above its
    // contents.
    EXPECT_EQ(seen.panel.pixel(seen.panel.width() / 2, 6), colors.surfaceRaised) << "the raised surface";
    EXPECT_GT(pixelsNear(seen.field, colors.accent), 60) << "the chosen day on the accent";
    // At least a third of the month's pixels must be the dialog's surface, which a calendar left
    // in the platform's colours would not reach.
    EXPECT_GT(pixelsNear(seen.field, colors.surfaceRaised), seen.field.width() * seen.field.height() / 3)
        << "the month on the dialog's surface";
    EXPECT_GT(pixelsNear(seen.ok, colors.accent), 8) << "OK in the accent";
}

TEST_F(Pickers, TheTimePickerTooAndCancelGivesNothing)
{
    Seen seen;
    answerWhenOpen(seen, s("Cancel"));
    const std::optional<QTime> time = test::await(pickers.pickTime(&host, {s("What time?"), QTime(9, 0)}));
    // Cancel gives no time at all, not the 9:00 the picker started with.
    EXPECT_FALSE(time.has_value());
    EXPECT_EQ(seen.title, s("What time?"));
    EXPECT_EQ(seen.help, s("What time?"));
    EXPECT_TRUE(seen.frameless);
    EXPECT_TRUE(seen.appFrame);
    ASSERT_FALSE(seen.field.isNull());
    // Near the bottom edge, clear of the digits, the field shows its fill; the very last row of
    // pixels is its outline.
    EXPECT_EQ(seen.field.pixel(seen.field.width() / 2, seen.field.height() - 4), colors.surfaceRaised)
        << "a field filled like the app's";
    EXPECT_EQ(seen.field.pixel(seen.field.width() / 2, seen.field.height() - 1), colors.border) << "and outlined";
    EXPECT_GT(pixelsNear(seen.ok, colors.accent), 8);
}

} // namespace
} // namespace tavrin::widgets
