#pragma once

// The top pane while several tasks are selected: how many, a pointer to
// the tool bar's actions for all of them, "Save selection", and one row per
// selected task that still exists. Painted; the rows follow the selected
// tasks' rows as writes name them.

#include "data/tables.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/views/dialog_frame.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tavrin::widgets::views {
class PaintedArea;
}

namespace tavrin::widgets::inspector {

// The name asked for before a selection is saved: "Save" answers the
// trimmed text, "Cancel", Esc or a press outside it nothing; Enter in the
// field does not close it.
class SaveSelectionDialog : public views::DialogFrame {
    Q_OBJECT

public:
    explicit SaveSelectionDialog(QWidget* parent);

    QLineEdit* field() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    std::shared_ptr<std::optional<QString>> answerHolder() const { return m_answer; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_field;
    QPushButton* m_save;
    std::shared_ptr<std::optional<QString>> m_answer = std::make_shared<std::optional<QString>>();
};

class MultiSelectToolbar : public ConsumerWidget {
    Q_OBJECT

public:
    MultiSelectToolbar(QStringList ids, QWidget* parent = nullptr);

    struct Row {
        QString id;
        quint32 color = 0;
        QString title;
        QString time;
        bool grouped = false;

        bool operator==(const Row&) const = default;
    };
    const QStringList& ids() const { return m_ids; }
    const QList<Row>& rows() const { return m_rows; }
    QString headerText() const;
    int builds() const { return m_builds; }
    // In the pane's content coordinates.
    QRectF closeRect() const;
    QRectF chipRect() const;
    void tapClose();
    void tapSave();
    SaveSelectionDialog* saveDialog() const { return m_dialog; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Task<void> promptSaveSelection();
    void paintPane(QPainter& p, const QRectF& visible) const;
    double rowsTop() const;

    QStringList m_ids;
    QList<data::TaskBlock> m_tasks; // as the holder handed them, to tell a new list at no cost
    QList<Row> m_rows;
    theme::TavrixColors m_colors;
    int m_builds = 0;
    views::PaintedArea* m_area;
    QPointer<SaveSelectionDialog> m_dialog;
};

} // namespace tavrin::widgets::inspector
