#pragma once

// A moodboard pane or canvas over the repository on a temporary database:
// cards are written straight to the table, the view state is set through
// the controller, and the canvas's input steps are called as the pointer
// would call them.

#include "state/repository/repository_fixture.h"

#include "platform/reactive/provider_scope.h"
#include "platform/time/ticker.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/moodboard_state.h"
#include "state/workspace/timeline_viewport.h"
#include "theme/app_colors.h"
#include "widgets/board/moodboard_canvas.h"
#include "support/fake_clip_player.h"
#include "support/wait.h"

#include <QWidget>

namespace tavrin::test {

class BoardTest : public RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        host = new QWidget;
        host->resize(1360, 860);
        scope = new ProviderScope(
            {
                state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo)),
                state::clockTickerProvider.overrideWithValue(std::shared_ptr<Ticker>(ticker)),
                theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark()),
                state::clipPlayerFactoryProvider.overrideWithValue(
                    [] { return std::unique_ptr<media::ClipPlayer>(new FakeClipPlayer); }),
            },
            host);
    }
    void TearDown() override
    {
        delete canvas; // before the holders it watches
        delete host;
        drainEvents(20);
        RepoTest::TearDown();
    }

    ProviderContainer& c() { return scope->container(); }
    state::MoodboardController& board() { return c().read(state::moodboardControllerProvider.notifier()); }
    state::MoodboardState view() { return c().read(state::moodboardControllerProvider); }

    data::BoardItem card(const QString& id, double x, double y, double w = 100, double h = 100,
                         const QString& kind = QStringLiteral("note"), std::optional<QString> onBoard = std::nullopt)
    {
        data::BoardItem item;
        item.id = id;
        item.blockId = std::move(onBoard);
        item.kind = kind;
        item.x = x;
        item.y = y;
        item.width = w;
        item.height = h;
        item.z = ++m_z;
        item.createdAt = at(7);
        item.updatedAt = at(7);
        wait(db->upsertBoardItem(item.toCompanion()));
        return item;
    }
    void write(const data::BoardItem& item) { wait(db->upsertBoardItem(item.toCompanion())); }
    std::optional<data::BoardItem> stored(const QString& id)
    {
        for (const data::BoardItem& item : wait(db->getBoardItems(std::nullopt, true)))
            if (item.id == id)
                return item;
        return std::nullopt;
    }
    QString newestStep() { return undo->state().undoLabel.value_or(QString()); }

    // The canvas over the free board, once it shows `count` cards, at
    // scale 1 and offset 0 (after its first fit).
    widgets::board::MoodboardCanvas* openCanvas(qsizetype count)
    {
        canvas = new widgets::board::MoodboardCanvas(host);
        canvas->setGeometry(0, 0, 1360, 860);
        const bool shown = waitUntil([&] {
            canvas->rebuildNow();
            return canvas->liveItems().size() == count;
        });
        EXPECT_TRUE(shown) << "the canvas shows " << canvas->liveItems().size() << " cards";
        board().fitTo(std::nullopt);
        drainEvents(10);
        return canvas;
    }
    // Waits until the stored card satisfies the test.
    bool storedBecomes(const QString& id, const std::function<bool(const data::BoardItem&)>& test)
    {
        return waitUntil([&] {
            const auto item = stored(id);
            return item && test(*item);
        });
    }

    std::shared_ptr<ManualTicker> ticker = std::make_shared<ManualTicker>();
    QWidget* host = nullptr;
    ProviderScope* scope = nullptr;
    widgets::board::MoodboardCanvas* canvas = nullptr;

private:
    qint64 m_z = 0;
};

} // namespace tavrin::test
