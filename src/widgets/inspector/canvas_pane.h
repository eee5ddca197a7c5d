#pragma once

// The top pane while a task page's canvas is open: the canvas full screen
// and editable, the task's title at the top left and "Done" at the top
// right. It saves each change to the page it shows and closes itself when
// its task goes away.

#include "widgets/common/consumer_widget.h"

#include <QString>

#include <optional>

class QLabel;
class QPushButton;

namespace tavrin::widgets {

class DrawingCanvasSection;

// The page shown: the asked page held to 1..pageCount.
int canvasPanePage(int asked, int pageCount);
// The trimmed title, with " · p." and the page when there are two pages or
// more; "Canvas" alone for a blank title.
QString canvasPaneTitle(const QString& title, int pageCount, int page);

class CanvasPane : public ConsumerWidget {
    Q_OBJECT
public:
    CanvasPane(QString taskId, int page, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    int shownPage() const { return m_page; }
    DrawingCanvasSection* canvas() const { return m_canvas; }
    QPushButton* doneButton() const { return m_done; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void close();
    void closeIfStillOpen();
    void layOut();

    QString m_taskId;
    int m_asked;
    int m_page = 0;
    DrawingCanvasSection* m_canvas = nullptr;
    QLabel* m_titleLabel;
    QPushButton* m_done;
    QString m_title;
    quint32 m_surface = 0;
};

void registerCanvasPane();

} // namespace tavrin::widgets
