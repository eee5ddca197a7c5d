// The dashboard's editing tiles in the home screen on a real X server,
// typed into by xdotool and read back from the database file with sqlite3:
// the daily note written after its delay, a pin added and written key by
// key, and the tool bar's Quotes tool opening the quotes dialog. Run by the
// home_x11_editing check under Xvfb, which sets TAVRIN_X11_CLICKS; skipped
// in the offscreen suite.
#include "screens/x11_home_fixture.h"

#include "widgets/hero/daily_note_tile.h"
#include "widgets/hero/pin_board.h"
#include "widgets/hero/quotes_dialog.h"
#include "widgets/toolbar/toolbar_row.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace tavrin::screens {
namespace {

using models::HeroTile;

QString q(const char* s) { return QString::fromUtf8(s); }

class X11DashboardEditing : public test::X11HomeCheck {
protected:
    QString check() const override { return q("home_x11_editing"); }
    void before() override
    {
        clockOverride = std::make_unique<ScopedClock>(std::make_shared<SystemClock>());
        // The two tiles at the top left of the canvas, in full.
        wait(repo->setHeroLayout(models::HeroLayout::resolve(
            q(R"([{"t":"dailyNote","s":"full","x":20,"y":20},{"t":"pins","s":"full","x":380,"y":20}])"))));
    }
    static QString chainAt(QPoint global)
    {
        QStringList out;
        for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
            out.append(QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName());
        return out.join(u' ');
    }
    static void type(const QString& text) { test::xdotool({q("type"), q("--delay"), q("40"), text}); }

    std::unique_ptr<ScopedClock> clockOverride;
};

TEST_F(X11DashboardEditing, TheNoteAPinAndTheQuotesToolTakeTheUsersInput)
{
    widgets::DailyNoteTile* note = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        note = tileContent<widgets::DailyNoteTile>(HeroTile::dailyNote);
        return note && note->isVisible() && note->field()->isVisible();
    })) << "the daily note is not on the canvas";
    const QPoint inNote = note->field()->mapToGlobal(QPoint(20, 10));
    test::xClickAt(inNote);
    ASSERT_TRUE(test::waitUntil([&] { return note->field()->hasFocus(); }))
        << "the click gave the note no focus; under it: " << chainAt(inNote).toStdString();
    type(q("hello"));
    QTest::qWait(700);
    EXPECT_TRUE(test::waitUntil([&] { return read(q("SELECT description FROM daily_notes")) == q("hello"); }))
        << "stored " << read(q("SELECT description FROM daily_notes")).toStdString();

    widgets::PinBoard* board = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        board = tileContent<widgets::PinBoard>(HeroTile::pins);
        return board && board->isVisible() && board->addLabel() == q("Pin a note");
    })) << "the pin board is not on the canvas";
    const int addTop = board->height() - int(widgets::PinBoard::kAddHeight / 2);
    test::xClickAt(board->mapToGlobal(QPoint(board->width() / 2, addTop)));
    ASSERT_TRUE(test::waitUntil([&] { return board->cards().size() == 1; })) << "no pin added";
    ASSERT_TRUE(test::waitUntil([&] { return board->cards().first()->field()->hasFocus(); }))
        << "the new pin's field has no focus";
    type(q("milk"));
    EXPECT_TRUE(test::waitUntil([&] { return read(q("SELECT body FROM pins")) == q("milk"); }))
        << "stored " << read(q("SELECT body FROM pins")).toStdString();
    EXPECT_EQ(note->field()->toPlainText(), q("hello"));

    auto* bar = window->findChild<widgets::TimelineToolbar*>();
    ASSERT_TRUE(bar);
    std::optional<QRectF> quotes;
    ASSERT_TRUE(test::waitUntil([&] { return (quotes = bar->row()->rectOf(q("quotes"))).has_value(); }));
    test::xClickAt(bar->row()->mapToGlobal(quotes->center().toPoint()));
    EXPECT_TRUE(test::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<widgets::QuotesDialog*>(w) && w->isVisible())
                return true;
        return false;
    })) << "the Quotes tool opened no dialog";
}

} // namespace
} // namespace tavrin::screens
