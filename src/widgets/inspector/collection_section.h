#pragma once

// A task acting as a small table: its sub-tasks are the rows, their custom
// properties the cells, with formula columns and a figure under each
// column. The table is worked out on the pool from the watched sub-tasks;
// it is painted, and a line edit lies over a cell only while it is typed
// in. Each edit is one repository call; every change comes back through
// the sub-tasks watch.

#include "widgets/inspector/painted_section.h"

#include "models/tasks/collection.h"
#include "models/tasks/property_schema.h"
#include "models/tasks/rollups.h"
#include "platform/base/async.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLineEdit;
class QScrollBar;

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::widgets::views {
template <typename Input, typename Result>
class ViewJob;
}

namespace tavrin::widgets::inspector {

// "Number", "Yes / no" … by kind.
QString collectionKindLabel(models::PropertyKind kind);
// The hint of an empty cell by kind.
QString collectionCellHint(models::PropertyKind kind);
// "TOTAL", "DONE" … : a rollup's label in capitals.
QString rollupLabel(models::Rollup rollup);

struct CollectionTable {
    struct Row {
        QString id;
        QString title;
        QStringList cells;                          // one per column
        QList<std::optional<QString>> computed;      // one per formula column
    };
    QStringList columns; // normalised names
    QList<models::PropertyKind> kinds;
    QList<models::ComputedColumn> computed;
    models::PropertySchema schema; // of the rows only
    QList<Row> rows;
    // The default rollup of each column's kind and its figure, if any.
    QList<std::pair<models::Rollup, std::optional<QString>>> rollups;
};

// The table of a collection over its rows (in the order given); a row whose
// properties cannot be read holds none.
CollectionTable buildCollectionTable(const QList<data::TaskBlock>& rows, const models::Collection& collection,
                                     const DateTime& now);

class CollectionSection : public PaintedSection {
    Q_OBJECT

public:
    explicit CollectionSection(const SectionContext& context, QWidget* parent = nullptr);
    ~CollectionSection() override;

    // The table shown; none until the first one is worked out.
    const CollectionTable* table() const { return m_table.get(); }
    // The stored definition cannot be read: nothing but a note is shown.
    bool unreadable() const { return m_unreadable; }
    // The line edit over a cell while it is typed in; null otherwise.
    QLineEdit* cellEditor() const;
    // Opens the edit over the cell of that key ("title-<row>", "<row>-<column>").
    bool editCell(const QString& key);

    Task<void> addColumn();
    Task<void> addFormula();
    // The repository step of the formula dialog, with its notice.
    Task<void> addFormulaNamed(QString name, QString formula);
    void addRow();
    void openForm();

protected:
    void pull() override;
    double layOut(double width) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Input {
        QList<data::TaskBlock> rows;
        models::Collection collection;
        DateTime now;
    };
    struct Edit {
        QString key;
        QString value; // as the cell was last built
        std::function<void(QString)> commit;
        QRectF rect;   // in table coordinates
    };
    void applyTable(std::shared_ptr<CollectionTable>& table);
    // A tap on a row at x in table coordinates: open, title or a field cell.
    void tapRow(qsizetype row, double x);
    void beginEdit(qsizetype row, qsizetype column); // -1: the title
    void commitEdit();
    void placeEditor();
    std::shared_ptr<state::TaskRepository> repo();

    std::unique_ptr<views::ViewJob<Input, std::shared_ptr<CollectionTable>>> m_job;
    std::shared_ptr<CollectionTable> m_table;
    std::optional<models::Collection> m_collection;
    bool m_unreadable = false;
    const void* m_rowsSeen = nullptr;
    qsizetype m_rowsCount = -1;
    std::optional<QString> m_definitionSeen;
    QLineEdit* m_editor = nullptr;
    std::optional<Edit> m_edit;
    QScrollBar* m_scroll = nullptr;
    double m_scrollX = 0;
    double m_tableTop = 0;
    double m_pressX = 0;
};

} // namespace tavrin::widgets::inspector
