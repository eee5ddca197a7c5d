#pragma once

// The top pane while the moodboard is the active surface: the canvas full
// size, the board's title at the top left and its close button ("Close"
// for the free board, "Done" for a task's board, which selects the task
// again).

#include "widgets/common/consumer_widget.h"

#include <QString>

#include <optional>

class QLabel;
class QPushButton;

namespace tavrin::widgets::board {

class MoodboardCanvas;

// "Visual Board" for the free board and while the task's row has not
// arrived; the task's trimmed title and " · Board", or "Task Board" for an
// untitled task.
QString boardPaneTitle(const std::optional<QString>& openTask, const std::optional<std::optional<QString>>& taskTitle);

class MoodboardPane : public ConsumerWidget {
    Q_OBJECT
public:
    explicit MoodboardPane(QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QPushButton* closeButton() const { return m_close; }
    MoodboardCanvas* canvas() const { return m_canvas; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void close();
    void layOut();

    MoodboardCanvas* m_canvas;
    QLabel* m_titleLabel;
    QPushButton* m_close;
    QString m_title;
    std::optional<QString> m_openTask;
};

void registerBoardViews();

} // namespace tavrin::widgets::board
