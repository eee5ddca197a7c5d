#pragma once

// The checklist of one page: steps with a tick box, an effort tag, an
// optional checkpoint and one level of sub-steps, a progress summary, the
// "Add step" field and the saved checklists. It keeps no copy of the
// stored list: each action builds the new list from the one last committed
// (until the stored one comes back) and hands it to the page's writes.

#include "data/tables.h"
#include "platform/base/async.h"
#include "widgets/inspector/painted_section.h"

#include <QHash>
#include <QTime>

#include <optional>

class QLineEdit;

namespace tavrin::widgets::inspector {

// "2 / 5 done"; "" for no items.
QString checklistCount(const QList<models::ChecklistItem>& items);
// The nearest top-level step above the item; none for the first or a
// missing one.
std::optional<QString> indentTargetFor(const QList<models::ChecklistItem>& items, const QString& id);
// The list without the item; its sub-steps become top-level steps.
QList<models::ChecklistItem> withoutStep(const QList<models::ChecklistItem>& items, const QString& id);
// The chosen time of day for a task [start, end]: on the start's calendar
// day, or that clock time on the next calendar day when earlier than the
// start (not 24 hours on, which a clock change makes miss); kept in
// [start, end].
DateTime checkpointFor(const QTime& chosen, const DateTime& start, const DateTime& end);

class ChecklistSection : public PaintedSection {
    Q_OBJECT

public:
    explicit ChecklistSection(const SectionContext& context, QWidget* parent = nullptr);

    enum class SnippetMode { none, saving, inserting };
    SnippetMode snippetMode() const { return m_mode; }
    // The list the next action builds on.
    const QList<models::ChecklistItem>& items() const;
    QLineEdit* addField() const { return m_add; }
    QLineEdit* nameField() const { return m_name; }
    // The progress bar's fill as laid out: none without items.
    std::optional<QRectF> progressFill() const { return m_fill; }
    QColor progressColor() const { return m_fillColor; }

    void addStep();
    void toggle(const QString& id);
    void cycleEffort(const QString& id);
    void indent(const QString& id);
    void outdent(const QString& id);
    void remove(const QString& id);
    void setCheckpoint(const QString& id, std::optional<DateTime> at);
    Task<void> pickCheckpoint(QString id);
    void toggleMode(SnippetMode mode);
    void saveSnippet();
    void insertSnippet(const data::ChecklistSnippet& snippet);

protected:
    void pull() override;
    double layOut(double width) override;
    void contextChanged(const SectionContext& previous) override;
    bool redrawsFor(const SectionContext& previous) const override;

private:
    void commit(QList<models::ChecklistItem> items);
    void replace(const models::ChecklistItem& item);
    const models::ChecklistItem* find(const QString& id) const;

    QList<data::ChecklistSnippet> m_snippets;
    std::optional<QList<models::ChecklistItem>> m_pending;
    SnippetMode m_mode = SnippetMode::none;
    QLineEdit* m_add = nullptr;
    QLineEdit* m_name = nullptr;
    std::optional<QRectF> m_fill;
    QColor m_fillColor;
    // The list the last layout drew: the stored one coming back equal to the
    // one committed draws nothing again.
    QList<models::ChecklistItem> m_laidItems;
    // A step's shown text by its id, kept while its text, width and font are.
    struct Elided {
        QString text;
        double width = 0;
        double pixels = 0;
        QString shown;
    };
    QHash<QString, Elided> m_elided;
};

} // namespace tavrin::widgets::inspector
