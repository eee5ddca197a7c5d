#pragma once

// The frame the task dialogs share: a frameless modal panel with rounded
// corners on the raised surface, the repository and container of the scope
// it opens in, and the small line icons its buttons draw.

#include "platform/reactive/reactive.h"
#include "widgets/views/view_cells.h"

#include <QDialog>
#include <QLabel>
#include <QPointF>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::widgets::views {

enum class LineIcon { close, filter, bookmark, camera, trash, restore, deleteForever };

// The icon centred on at, size px across.
void paintIcon(QPainter& p, LineIcon icon, QPointF at, double size, const QColor& color);

// The two round buttons at the right end of each row of a dialog's list:
// the outer one against the right edge, the inner one 10 px before it.
struct RowButtons {
    enum Part { none = -1, body, inner, outer };
    struct Hit {
        int row = -1; // -1: no row
        Part part = none;
    };

    double rowHeight;
    double radius;

    // The centre of a row's button, in list coordinates, for a list that wide.
    QPointF center(int row, Part button, double width) const;
    // What a point of the list hits, among that many rows.
    Hit hit(QPointF at, qsizetype rows, double width) const;
};

// Awaits a dialog's answer: its result once it finishes, Rejected when it is
// destroyed unanswered.
class DialogAnswer {
public:
    explicit DialogAnswer(QDialog* dialog) : m_dialog(dialog) {}
    bool await_ready() const { return !m_dialog; }
    void await_suspend(std::coroutine_handle<> handle);
    int await_resume() const { return *m_result; }

private:
    QPointer<QDialog> m_dialog;
    std::shared_ptr<int> m_result = std::make_shared<int>(QDialog::Rejected);
};

// The style sheet of a dialog's text button: no fill, the label in `ink`.
QString flatButtonStyle(quint32 ink);

class DialogFrame : public QDialog {
    Q_OBJECT

public:
    explicit DialogFrame(QWidget* parent, double radius = 12);

    const Look& look() const { return m_look; }
    ProviderContainer& container() const { return *m_container; }
    std::shared_ptr<state::TaskRepository> repository() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The dialog's title: plain text, 16 px bold in the ink colour.
    QLabel* makeHeading(const QString& text);
    // The sheet of a dialog's one-line text field: a rounded box on the surface.
    QString fieldStyle() const;

    Look m_look;

private:
    ProviderContainer* m_container;
    double m_radius;
};

} // namespace tavrin::widgets::views
