/*
 * Runs the settings panel inside the app scope and checks its layout, how it closes, its footer
 * and the local data card in it. The fixture swaps the Appearance body for a plain text field and
 * the shortcut sheet for a counter, then opens the panel. Whether the panel is open is a flag in
 * settingsOpenProvider: the tests set it to reopen the panel and read it to see whether a key or
 * click closed it. Changes that travel through the database or providers are waited for, while key
 * and mouse events are sent directly and checked at once.
 */
#include "widgets/settings/settings_panel.h"

#include "exchange/fake_dialogs.h"
#include "state/workspace/shell_flags.h"
#include "state/workspace/shell_state.h"
#include "widgets/app_scope_fixture.h"
#include "widgets/common/sheets.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/palette/shortcut_sheet.h"
#include "widgets/settings/local_data_card.h"
#include "widgets/settings/settings_controls.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tavrin::widgets::settings {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class SettingsPanelTest : public test::AppScopeTest {
protected:
    // The order matters. The regular views are registered first so that the two replacements below
    // win and the regular ones can be saved, and the panel is made last so that it finds the
    // replaced card body.
    void SetUp() override
    {
        AppScopeTest::SetUp();
        registerSettingsViews();
        // A card of another subject with a text field, in the first slot.
        previousCard = setSettingsCardBody(SettingsCard::appearance, [this](QWidget* parent) {
            field = new QLineEdit(parent);
            return field;
        });
        previousSheet = setSheetOpener(Sheet::shortcutSheet, [this](QWidget*) { ++sheets; });
        c().read(state::settingsOpenProvider.notifier()).set(true);
        host->show();
        panel = new SettingsPanel(host);
        panel->setGeometry(0, 0, 1360, 760);
        panel->show();
        test::drainEvents(30);
    }
    // Both replacements capture this fixture, so leaving them registered would let a later test
    // call into a destroyed object.
    void TearDown() override
    {
        setSettingsCardBody(SettingsCard::appearance, previousCard);
        setSheetOpener(Sheet::shortcutSheet, previousSheet);
        AppScopeTest::TearDown();
    }

    bool open() { return c().read(state::settingsOpenProvider); }
    // Escape as the window delivers it: to the focus, else to the window.
    void pressEscape()
    {
        // sendEvent returns after the event has been handled, so callers can check open() on the
        // next line without waiting.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : host;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    SettingsPanel* panel = nullptr;
    // Set by the card maker when the panel builds its Appearance card, and null until then.
    QLineEdit* field = nullptr;
    int sheets = 0;
    CardBodyMaker previousCard;
    SheetOpener previousSheet;
};

TEST_F(SettingsPanelTest, CardsInOrderAtMost560WideAndCentred)
{
    const QList<SettingsSectionCard*> cards = panel->cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->title(), s("Appearance"));
    EXPECT_EQ(cards[1]->title(), s("Local Data"));
    EXPECT_TRUE(qobject_cast<LocalDataCard*>(cards[1]->child()));
    for (SettingsSectionCard* card : cards) {
        EXPECT_LE(card->width(), SettingsPanel::kMaxCardWidth);
        EXPECT_EQ(card->width(), SettingsPanel::kMaxCardWidth);
        // Mapped into the panel's coordinates because a card's own position is relative to its
        // parent. QRect centres are whole numbers: a 560 px card starting at 400 has its centre at
        // 679, against 680 for the panel, so a small tolerance is needed.
        const QRect inPanel(card->mapTo(panel, QPoint(0, 0)), card->size());
        EXPECT_NEAR(inPanel.center().x(), panel->width() / 2, 2);
    }
    EXPECT_EQ(cards[1]->y() - (cards[0]->y() + cards[0]->height()), SettingsPanel::kCardGap);
    EXPECT_LE(panel->headerRect().width(), SettingsPanel::kMaxCardWidth);
    // The footer comes last, with the product name and both shortcuts.
    EXPECT_GT(panel->footer()->y(), cards[1]->y());
    EXPECT_EQ(panel->footer()->hitKeys(), (QStringList{s("Take the tour"), s("Shortcuts (F1)")}));
    // The local data card's rows in order.
    const QStringList keys = static_cast<ControlColumn*>(cards[1]->child())->hitKeys();
    // Checks the first nine keys, the exports and then the imports. The keys after them are not
    // compared here.
    EXPECT_EQ(keys.mid(0, 9),
              (QStringList{s("EXPORT/JSON"), s("EXPORT/Markdown"), s("EXPORT/Calendar"), s("EXPORT/PDF"),
                           s("EXPORT/Moodboard"), s("IMPORT/Markdown / Obsidian"), s("IMPORT/Calendar"),
                           s("IMPORT/JSON"), s("IMPORT/Challenge")}));
}

TEST_F(SettingsPanelTest, EscapeStaysWithATextFieldAndClosesOtherwise)
{
    ASSERT_TRUE(field);
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    pressEscape();
    EXPECT_TRUE(open());
    // A read-only field holds no typing: Escape closes.
    field->setReadOnly(true);
    pressEscape();
    EXPECT_FALSE(open());
    c().read(state::settingsOpenProvider.notifier()).set(true);
    // The field is editable again, so it is the missing focus, and not the read-only state, that
    // lets this Escape close the panel.
    field->setReadOnly(false);
    field->clearFocus();
    pressEscape();
    EXPECT_FALSE(open());
    // Other keys pass by.
    c().read(state::settingsOpenProvider.notifier()).set(true);
    // Sent to the host, the same place an Escape goes when nothing has the focus.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(host, &a);
    EXPECT_TRUE(open());
    // A sheet over the panel takes its own Escape; the panel stays.
    fireAndLog(s("the shortcut sheet"), palette::showShortcutSheet(host));
    // The sheet opens asynchronously, so its overlay has to exist before the focus is examined.
    ASSERT_TRUE(test::waitUntil([&] { return palette::paletteOverlayOf(host) != nullptr; }));
    // The focus taken from the sheet comes back into it, where Escape closes the sheet alone.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    QWidget* back = QApplication::focusWidget();
    EXPECT_TRUE(back && palette::paletteOverlayOf(host)->isAncestorOf(back));
    pressEscape();
    // Checked before the overlay has to be gone: the same key press must not close both the sheet
    // and the panel.
    EXPECT_TRUE(open());
    EXPECT_TRUE(test::waitUntil([&] { return palette::paletteOverlayOf(host) == nullptr; }));
    // Takes the focus off the field in case it has it, since an editable field would keep the next
    // Escape to itself.
    field->clearFocus();
    pressEscape();
    EXPECT_FALSE(open());
    c().read(state::settingsOpenProvider.notifier()).set(true);
    // A hidden panel leaves Escape alone.
    panel->hide();
    // The open flag is still true while the widget is hidden, so a panel that went by the flag
    // alone would close here.
    pressEscape();
    EXPECT_TRUE(open());
}

TEST_F(SettingsPanelTest, FooterAndHeaderActions)
{
    // Read beforehand, so the check below is on the increase and not on a fixed starting value.
    const int tours = c().read(state::proTourRequestProvider);
    EXPECT_TRUE(panel->footer()->tap(s("Shortcuts (F1)")));
    EXPECT_EQ(sheets, 1);
    EXPECT_TRUE(open());
    EXPECT_TRUE(panel->footer()->tap(s("Take the tour")));
    EXPECT_FALSE(open());
    EXPECT_EQ(c().read(state::proTourRequestProvider), tours + 1);

    c().read(state::settingsOpenProvider.notifier()).set(true);
    const QPoint close = panel->closeRect().center();
    // The click goes to the child that lies under the close button's centre, as a real one would,
    // so a widget covering the button would make this test fail.
    QWidget* under = panel->childAt(close);
    ASSERT_TRUE(under);
    const QPoint local = under->mapFrom(panel, close);
    // The last button argument is the set held down after the event: left for the press, none for
    // the release.
    QMouseEvent press(QEvent::MouseButtonPress, local, under->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, under->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(under, &press);
    QApplication::sendEvent(under, &release);
    EXPECT_FALSE(open());
}

TEST_F(SettingsPanelTest, TheDailyBackupLineNamesTheNewestCopy)
{
    // The pointer is kept for the whole test, which relies on the card changing its rows in place
    // and not being replaced by a new widget.
    auto* card = static_cast<ControlColumn*>(panel->cards().last()->child());
    // The text of the first InfoLine, or an empty string while the card has none, which is what
    // the wait below polls for.
    auto line = [card]() -> QString {
        for (const ControlRow& row : card->rows())
            if (const auto* info = std::get_if<InfoLine>(&row))
                return info->text;
        return QString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return !line().isEmpty(); }));
    EXPECT_EQ(line(), s("Daily backup is on. The first copy is made shortly after launch."));
    EXPECT_TRUE(card->hit(s("LOCAL ARCHIVE & RESET/Open folder")));

    const QString folder = QDir::homePath() + s("/Documents/Tavrin Backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile zip(folder + s("/tavrin-2026-11-11.zip"));
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    zip.write("PK");
    // Closed before the time is set, so that flushing the written bytes cannot move the
    // modification time afterwards. The file is then reopened because setFileTime needs an open
    // file.
    zip.close();
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    ASSERT_TRUE(zip.setFileTime(QDateTime(QDate(2026, 11, 11), QTime(9, 0)), QFileDevice::FileModificationTime));
    zip.close();
    // The line is read again each time the card is built.
    c().read(state::settingsOpenProvider.notifier()).set(false);
    // Storing a new retention makes the card build again and so read the folder anew. The same 90
    // days are what selects "After 3 months" further down.
    test::await(repo->setRetentionDays(90));
    // One file lies in the folder, yet the line says 7 kept, so the 7 is not a count of the copies
    // found.
    EXPECT_TRUE(test::waitUntil([&] { return line() == s("Daily backup is on \u00b7 last Nov 11 \u00b7 7 kept"); }))
        << line().toStdString();
    // The stored choice is the selected chip; a number none of them stands for selects none.
    auto selected = [card] {
        QStringList out;
        for (const ControlRow& row : card->rows())
            if (const auto* chips = std::get_if<ChipRow>(&row))
                for (const PolicyChip& chip : chips->chips)
                    if (chip.selected)
                        out.append(chip.label);
        return out;
    };
    // The list gathers the selected chips of all chip rows. "Never" does not hang on the retention
    // days: it stays selected below, when 30 matches no chip.
    EXPECT_TRUE(test::waitUntil([&] { return selected() == QStringList{s("After 3 months"), s("Never")}; }))
        << selected().join(u',').toStdString();
    test::await(repo->setRetentionDays(30));
    EXPECT_TRUE(test::waitUntil([&] { return selected() == QStringList{s("Never")}; }));
}

TEST_F(SettingsPanelTest, ThePalettesImportsOpenTheirDialogs)
{
    // Made before the sheets are shown, so that their file requests are recorded here instead of
    // opening real dialogs.
    test::InstalledDialogs dialogs;
    ASSERT_TRUE(showSheet(Sheet::calendarImport, host));
    ASSERT_TRUE(showSheet(Sheet::notesImport, host));
    // Both requests must have arrived before they are read by index. The calendar was asked for
    // first and so is number 0.
    ASSERT_TRUE(test::waitUntil([&] { return dialogs.fake->opens.size() == 2; }));
    EXPECT_EQ(dialogs.fake->opens[0].title, s("Import calendar"));
    EXPECT_EQ(dialogs.fake->opens[0].extensions, QStringList{s("ics")});
    EXPECT_FALSE(dialogs.fake->opens[0].multiple);
    EXPECT_EQ(dialogs.fake->opens[1].title, s("Import Markdown / Obsidian / CSV notes"));
    EXPECT_TRUE(dialogs.fake->opens[1].multiple);
}

} // namespace
} // namespace tavrin::widgets::settings
