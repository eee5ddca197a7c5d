// Details of the settings in a real window on a real X server, which has no
// compositing manager: a confirmation dialog's rounded corners show the
// window behind them (read off a screenshot), and the custom idle delay,
// emptied by xdotool and left with a click outside it, shows the stored
// delay again while sqlite3 reads that nothing was stored. Run by the
// settings_x11_details entry under Xvfb; skipped in the offscreen suite.
#include "widgets/app_scope_fixture.h"

#include "state/settings/atmosphere_providers.h"
#include "support/x11_tools.h"
#include "widgets/settings/clock_settings_rows.h"
#include "widgets/views/trash_dialog.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::widgets::settings {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

class X11SettingsDetails : public test::X11Check<test::AppScopeTest> {
protected:
    QString flag() const override { return s("TAVRIN_X11_SETTINGS"); }
    QString check() const override { return s("settings_x11_details"); }
    QStringList tools() const override { return {s("xdotool"), s("sqlite3"), s("import")}; }
    void SetUp() override
    {
        X11Check::SetUp();
        if (!ready())
            return;
        // A colour nothing of the app draws, behind everything.
        host->setAutoFillBackground(true);
        QPalette magenta = host->palette();
        magenta.setColor(QPalette::Window, QColor(0xFF, 0x00, 0xFF));
        host->setPalette(magenta);
        host->setGeometry(40, 40, 900, 700);
    }
    void showHost()
    {
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        QApplication::setActiveWindow(host);
        ASSERT_TRUE(test::waitUntil([&] { return host->isActiveWindow(); }, 10000));
        test::drainEvents(200);
    }
    QImage screenshot()
    {
        const QString file = m_dir.filePath(s("shot.png"));
        QProcess run;
        run.start(s("import"), {s("-window"), s("root"), file});
        EXPECT_TRUE(run.waitForFinished(20000));
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    void click(QWidget* widget, QPoint at) { test::xClickAt(widget->mapToGlobal(at)); }

    QTemporaryDir m_dir;
};

TEST_F(X11SettingsDetails, AConfirmationsCornersShowTheWindowBehindIt)
{
    showHost();
    auto* dialog = new views::ConfirmDialog(
        views::ConfirmText(s("Reset all data?"), s("This permanently deletes every block."), s("Delete everything")),
        host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    test::drainEvents(400);
    const QImage shot = screenshot();
    const QRect r(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    ASSERT_TRUE(shot.rect().contains(r)) << "the dialog is off the screen";
    const QRgb magenta = qRgb(0xFF, 0x00, 0xFF);
    const QRgb surface = QColor::fromRgba(dialog->look().colors.surfaceRaised).rgb();
    for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        EXPECT_LE(distance(shot.pixel(corner), magenta), 8)
            << "corner " << corner.x() << "," << corner.y() << " is " << std::hex << shot.pixel(corner);
    EXPECT_LE(distance(shot.pixel(r.center().x(), r.top() + 6), surface), 8) << "the dialog's own fill";
    dialog->reject();
}

TEST_F(X11SettingsDetails, AnEmptiedDelayFieldShowsTheStoredDelayOnceAClickLeavesIt)
{
    auto* rows = new ClockWidgetSettings(host);
    rows->setGeometry(20, 20, 520, 420);
    showHost();
    QLineEdit* field = rows->customField();
    ASSERT_TRUE(test::waitUntil([&] { return field->isVisible() && field->text() == s("60"); }));
    const QString sql = s("SELECT count(*) FROM app_stats WHERE ambient_tuning_json LIKE '%idleClockTimeout%'");
    ASSERT_EQ(test::sqliteRead(dbPath(), sql), s("0"));

    click(field, field->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); })) << "the click did not focus the field";
    test::xdotool({s("key"), s("ctrl+a"), s("BackSpace")});
    ASSERT_TRUE(test::waitUntil([&] { return field->text().isEmpty(); })) << field->text().toStdString();
    // Below the rows, on the window itself: nothing there takes the focus.
    click(host, QPoint(700, 600));
    EXPECT_TRUE(test::waitUntil([&] { return field->text() == s("60"); }))
        << "the field stayed \"" << field->text().toStdString() << "\"";
    EXPECT_FALSE(field->hasFocus());
    test::drainEvents(300);
    EXPECT_EQ(test::sqliteRead(dbPath(), sql), s("0")) << "an empty field stored a delay";
    EXPECT_EQ(c().read(state::ambientTuningProvider).idleClockTimeoutSeconds, 60);
}

} // namespace
} // namespace tavrin::widgets::settings
