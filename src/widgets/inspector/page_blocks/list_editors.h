#pragma once

// The editors of the line lists (bullets, numbered, links) and of the
// checklist: one field per entry, keyed by position, a remove button on
// each row and an add button under them.

#include "widgets/inspector/page_blocks/field_editor.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

namespace tavrin::widgets::page_blocks {

class LinesEditor : public FieldEditor {
    Q_OBJECT
public:
    LinesEditor(models::PageBlock block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~LinesEditor() override;

    const QList<BlockField*>& lineFields() const { return m_fields; }
    GhostButton* addButton() const { return m_add; }
    // The marker left of a row: "•", "<n>." or "link".
    QString markerText(int row) const;
    void removeLine(int row);

protected:
    void refresh() override;
    int arrange(int width, bool apply) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<BlockField*> m_fields;
    QList<IconButton*> m_removes;
    GhostButton* m_add = nullptr;
};

class ChecklistBlockEditor : public FieldEditor {
    Q_OBJECT
public:
    ChecklistBlockEditor(models::PageBlock block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~ChecklistBlockEditor() override;

    // The mark on a done box, dark on a light accent and light on a dark one.
    static quint32 checkMarkColor(quint32 accent);

    const QList<BlockField*>& stepFields() const { return m_fields; }
    GhostButton* addButton() const { return m_add; }
    QWidget* checkBox(int row) const { return m_boxes.value(row); }
    // Flips a step's done flag at once, as a click on its box does.
    void toggle(int row);
    void removeStep(int row);

protected:
    void refresh() override;
    int arrange(int width, bool apply) const override;

private:
    void set(int index, const models::PageBlockCheck& check);

    QList<BlockField*> m_fields;
    QList<QWidget*> m_boxes;
    QList<IconButton*> m_removes;
    GhostButton* m_add = nullptr;
};

} // namespace tavrin::widgets::page_blocks
