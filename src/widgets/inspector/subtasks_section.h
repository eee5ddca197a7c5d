#pragma once

// The sub-tasks of a top-level task: a header with the done count, one row
// per sub-task by start (tick, colour, title, remove) and the "Add sub-task"
// field. Rows come from one watched query on the parent id; each action is
// one repository call.

#include "widgets/inspector/painted_section.h"

class QLineEdit;

namespace tavrin::widgets::inspector {

// "2/5"; "" for no sub-tasks.
QString subtaskCount(const QList<data::TaskBlock>& subtasks);

class SubtasksSection : public PaintedSection {
    Q_OBJECT

public:
    explicit SubtasksSection(const SectionContext& context, QWidget* parent = nullptr);

    const QList<data::TaskBlock>& subtasks() const { return m_subtasks; }
    QLineEdit* addField() const { return m_add; }
    void add();

protected:
    void pull() override;
    double layOut(double width) override;
    bool redrawsFor(const SectionContext& previous) const override
    {
        return !sameFrame(previous) || previous.task.parentId != context().task.parentId;
    }

private:
    QList<data::TaskBlock> m_subtasks;
    QLineEdit* m_add = nullptr;
};

} // namespace tavrin::widgets::inspector
