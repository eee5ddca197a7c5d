#pragma once

// The dated comments of a task, oldest first: a framed row per comment with
// its time, an edit and a delete control, and the "Add a comment" field.
// Enter submits a field, Shift+Enter breaks the line. Rows keep their edit
// state by the comment's id.

#include "models/tasks/task_records.h"
#include "platform/base/async.h"
#include "widgets/inspector/painted_section.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::widgets::inspector {

// The time a row shows: the last edit, else the writing time, then
// " (edited)" for an edited one.
QString commentTimeText(const models::TaskComment& comment);

class CommentsSection : public PaintedSection {
    Q_OBJECT

public:
    explicit CommentsSection(const SectionContext& context, QWidget* parent = nullptr);

    const QList<models::TaskComment>& comments() const { return m_comments; }
    SubmitTextEdit* addField() const { return m_add; }
    // The open edit field of a comment, if it is being edited.
    SubmitTextEdit* editField(const QString& commentId) const;
    bool editing(const QString& commentId) const;

    void add();
    void toggleEditing(const QString& commentId);
    void save(const QString& commentId);

protected:
    void pull() override;
    double layOut(double width) override;
    bool redrawsFor(const SectionContext& previous) const override;

private:
    struct RowState {
        bool editing = false;
        QPointer<SubmitTextEdit> field; // made the first time editing starts
    };
    void repoCall(const char* what, std::function<Task<std::optional<data::TaskBlock>>(state::TaskRepository&)> call);

    struct Measured {
        QString text;
        double width = 0;
        double scale = 0;
        double height = 0;
    };
    double bodyHeight(const models::TaskComment& comment, const QFont& font, double width);

    QList<models::TaskComment> m_comments;
    QHash<QString, RowState> m_rows;
    // Wrapped heights by comment id, so a hover or a new comment does not
    // measure every other one again.
    QHash<QString, Measured> m_heights;
    SubmitTextEdit* m_add = nullptr;
};

} // namespace tavrin::widgets::inspector
