// The selection's tools worked by the X server's own pointer and keyboard:
// three tasks caught by a marquee and grouped, a recipe built and run on
// them, and a fourth task's Markdown read back from the X clipboard with
// xclip. Run by the toolbar_x11_selection check under Xvfb, which sets
// TAVRIN_X11_CLICKS; skipped in the offscreen suite.
#include "widgets/toolbar/x11_toolbar_fixture.h"

#include "exchange/export_service.h"
#include "state/workspace/workspace_state.h"
#include "widgets/common/snack_bar.h"
#include "widgets/toolbar/block_popovers.h"
#include "widgets/toolbar/selection_popovers.h"
#include "widgets/toolbar/share_popover.h"
#include "widgets/toolbar/toolbar_groups.h"

#include <QApplication>
#include <QLineEdit>

namespace tavrin::widgets {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class X11Selection : public test::X11ToolbarTest {
protected:
    // xdotool or xclip, with the event loop running until it ends: a held
    // button and a clipboard read both need this process to answer.
    static QByteArray run(const QString& program, const QStringList& args)
    {
        QProcess process;
        process.start(program, args);
        EXPECT_TRUE(process.waitForStarted(5000)) << program.toStdString();
        // At most 1000 turns of 10 ms, so a program that hangs is given up after about 10 s.
        for (int i = 0; i < 1000 && process.state() != QProcess::NotRunning; ++i) {
            test::drainEvents(10);
            // A widget released with deleteLater goes away only when its DeferredDelete event is
            // delivered, so each turn sends those events by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }
    // A press, a slow move and a release by the X pointer.
    static void dragAcross(QPoint from, QPoint to)
    {
        const auto n = [](int v) { return QString::number(v); };
        QStringList args{s("mousemove"), n(from.x()), n(from.y()), s("sleep"), s("0.2"), s("mousedown"), s("1"),
                         s("sleep"), s("0.1")};
        // Eight equal steps, multiplied before dividing so that the last one lands exactly on the
        // target: from x 500 to x 100 the first stop is 500 - 400 * 1 / 8 = 450 and the eighth is
        // 100.
        for (int step = 1; step <= 8; ++step)
            args << s("mousemove") << n(from.x() + (to.x() - from.x()) * step / 8)
                 << n(from.y() + (to.y() - from.y()) * step / 8) << s("sleep") << s("0.05");
        args << s("sleep") << s("0.1") << s("mouseup") << s("1") << s("sleep") << s("0.2");
        run(s("xdotool"), args);
    }
    // A null widget fails here but ends only this helper; the test goes on and stops at its next
    // ASSERT.
    void clickWidget(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        run(s("xdotool"), {s("mousemove"), QString::number(at.x()), QString::number(at.y()), s("sleep"), s("0.2"),
                           s("click"), s("1"), s("sleep"), s("0.2")});
    }
    // The rect is looked up at the moment of the click, so the bar must already be settled with
    // the key on it.
    void clickBar(const QString& key)
    {
        const auto r = toolRow().rectOf(key);
        ASSERT_TRUE(r) << key.toStdString();
        const QPoint at = toolRow().mapToGlobal(r->center().toPoint());
        run(s("xdotool"), {s("mousemove"), QString::number(at.x()), QString::number(at.y()), s("sleep"), s("0.2"),
                           s("click"), s("1"), s("sleep"), s("0.2")});
    }
    // A closed popover ends its flow when it is deleted: the deferred
    // deletions run here too.
    static bool until(const std::function<bool()>& condition)
    {
        return test::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return condition();
        });
    }
    // Waits for a visible W inside a visible top-level window and returns the last one found, or
    // null when the wait runs out, so callers assert on the result. The search covers children
    // only, not the top-level widget itself.
    template <typename W>
    W* opened()
    {
        W* found = nullptr;
        until([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible())
                    for (W* w : top->findChildren<W*>())
                        if (w->isVisible())
                            found = w;
            return found != nullptr;
        });
        return found;
    }
    // Goes from lane coordinates through the canvas frame to the screen. An id that is not placed
    // yields a default rect and so a wrong point; callers first wait until the canvas has placed
    // the task.
    QPoint onCanvas(const QString& id)
    {
        return canvas->mapToGlobal(canvas->frame().fromLanes(canvas->placement().rects.value(id).center()).toPoint());
    }
};

TEST_F(X11Selection, AMarqueeGroupsARecipeTraysAndMarkdownReachesTheClipboard)
{
    // Checked before any of the work, and as a failure rather than a skip, since the last step
    // cannot be done without xclip.
    ASSERT_FALSE(QStandardPaths::findExecutable(s("xclip")).isEmpty()) << "xclip is missing (scripts/setup)";
    lane(s("l1"), 0);
    // The letter's offset from 'a' sets the hour: a runs 9:00 to 9:45, b 10:00 to 10:45 and c
    // 11:00 to 11:45, all within the 6:00 to 18:00 range the fixture shows.
    for (const char* id : {"a", "b", "c"})
        put(s(id), at(9 + (id[0] - 'a')), at(9 + (id[0] - 'a'), 45), s("l1"));
    ASSERT_TRUE(until([&] { return canvas->placement().rects.size() == 3; })) << "the canvas never showed them";

    // Right to left across the three: a marquee.
    const QPoint first = onCanvas(s("a"));
    const QPoint last = onCanvas(s("c"));
    // The range gives 1338 / 12 = 111.5 px an hour, so a 45 minute task reaches about 42 px from
    // its centre. Starting 120 px out puts the press on empty canvas, which makes the drag a
    // marquee and not a move of the task.
    dragAcross(last + QPoint(120, 0), first - QPoint(120, 0));
    ASSERT_TRUE(until([&] { return c().read(state::selectionProvider).ids.size() == 3; }))
        << "selected: " << c().read(state::selectionProvider).ids.join(u',').toStdString();
    // The selection changes before the bar shows its tools, so the bar is settled again on each
    // try until the key is there.
    ASSERT_TRUE(until([&] {
        settleBar();
        return keys().contains(s("multi:group"));
    }));
    clickBar(s("multi:group"));
    ASSERT_TRUE(until([&] {
        // Three tasks without a group would compare equal too, so a must first hold an id.
        const auto a = row(s("a"))->groupId;
        return a && row(s("b"))->groupId == a && row(s("c"))->groupId == a;
    })) << "no one group id";

    // A recipe built from the list's "New recipe".
    clickBar(kRecipesButtonKey);
    auto* list = opened<RecipesPopover>();
    ASSERT_TRUE(list);
    PopoverTextButton* add = nullptr;
    // The button is picked by its label among the popover's children. If none matches, add stays
    // null and clickWidget reports it.
    for (QWidget* each : list->findChildren<QWidget*>())
        if (auto* button = dynamic_cast<PopoverTextButton*>(each); button && button->label() == s("New recipe"))
            add = button;
    clickWidget(add);
    auto* builder = opened<RecipeBuilderPopover>();
    ASSERT_TRUE(builder);
    // Typed keys go to whatever has the focus, so typing waits for the name field.
    ASSERT_TRUE(until([&] { return builder->nameField()->hasFocus(); })) << "the name field has no focus";
    run(s("xdotool"), {s("type"), s("--delay"), s("40"), s("Tray it")});
    ASSERT_TRUE(until([&] { return builder->nameField()->text() == s("Tray it"); }))
        << builder->nameField()->text().toStdString();
    clickWidget(builder->row(RecipeBuilderPopover::Row::moveToTray));
    // Saving is possible only once the builder has a name and a step, so the click waits for the
    // button to be enabled.
    ASSERT_TRUE(until([&] { return builder->saveButton()->isEnabled(); }));
    clickWidget(builder->saveButton());

    clickBar(kRecipesButtonKey);
    // The first list popover is gone once closed, so its pointer is not used again and the new one
    // is looked up.
    list = opened<RecipesPopover>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(until([&] { return list->rows().size() == 1; })) << "the recipe was not stored";
    clickWidget(list->rows()[0]);
    // The three tasks are still selected from the marquee, and the recipe runs on that selection.
    ASSERT_TRUE(until([&] {
        return row(s("a"))->unscheduled && row(s("b"))->unscheduled && row(s("c"))->unscheduled;
    })) << "the recipe did not tray them";
    ASSERT_TRUE(until([&] {
        const SnackBar* bar = shownSnackBar(host);
        return bar && bar->text() == s("Applied \"Tray it\" to 3 tasks");
    }));

    // A fourth task's Markdown, read back by another X client.
    c().read(state::selectionProvider.notifier()).clear();
    data::TaskBlock d = put(s("d"), at(13), at(14), s("l1"));
    d.title = s("Quarterly notes");
    // The first put makes the row with its times; this one stores it again with the title.
    put(d);
    ASSERT_TRUE(until([&] { return canvas->placement().rects.contains(s("d")); }));
    const QPoint on = onCanvas(s("d"));
    run(s("xdotool"), {s("mousemove"), QString::number(on.x()), QString::number(on.y()), s("sleep"), s("0.2"),
                       s("click"), s("1"), s("sleep"), s("0.2")});
    // The slot's tip shows when it has turned to the single selected task; clicking earlier could
    // open something else.
    ASSERT_TRUE(until([&] {
        settleBar();
        return tip(s("flexSlot")) == s("Share, export, or back up this task");
    }));
    clickBar(s("flexSlot"));
    auto* share = opened<SharePopover>();
    ASSERT_TRUE(share);
    clickWidget(share->action(s("Copy as Markdown")));
    ASSERT_TRUE(until([&] {
        const SnackBar* bar = shownSnackBar(host);
        return bar && bar->text() == s("Copied as Markdown");
    }));
    // X keeps no copy of clipboard text: the owner hands it over on request, so this process must
    // go on handling events while xclip waits.
    const QByteArray pasted = run(s("xclip"), {s("-o"), s("-selection"), s("clipboard")});
    // The expected text is built from the stored row by the exporter itself, so this checks that
    // the text arrives whole, not how the Markdown is worded.
    EXPECT_EQ(QString::fromUtf8(pasted), exchange::ExportService::buildMarkdown({*row(s("d"))}));
}

} // namespace
} // namespace tavrin::widgets
