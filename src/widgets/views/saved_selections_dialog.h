#pragma once

// The saved selections: frozen sets and smart views, each opened (its tasks
// selected, its layout restored), given the current layout, or deleted; and
// the way to a new smart view.

#include "data/tables.h"
#include "models/tasks/collection_filters.h"
#include "models/tasks/view_lens.h"
#include "platform/base/async.h"
#include "platform/reactive/stream.h"
#include "widgets/views/dialog_frame.h"
#include "widgets/views/view_job.h"

#include <QHash>
#include <QList>

#include <optional>

namespace tavrin::widgets::views {

class PaintedArea;

// One row, decoded.
struct SelectionRow {
    data::SavedSelection selection;
    std::optional<models::FilterRule> rule; // a smart view when set
    std::optional<models::ViewLens> lens;

    // A rule or lens that does not read counts as none.
    static SelectionRow of(const data::SavedSelection& selection);
    // The text entries of the stored id list.
    static int listedCount(const QString& json);
    // "4 blocks · Board, by priority"; "missed · 2 now"; count is the smart
    // view's answer once it arrived.
    QString subtitle(std::optional<int> count) const;
    QString cameraTooltip() const;
};

class SavedSelectionsDialog : public DialogFrame {
    Q_OBJECT

public:
    explicit SavedSelectionsDialog(QWidget* parent);

    static constexpr double kRowHeight = 58;

    const QList<SelectionRow>& rows() const { return m_rows; }
    std::optional<int> countOf(const QString& id) const;
    bool loaded() const { return m_loaded; }

    void openRow(int row);
    void tapCamera(int row);
    void tapDelete(int row);
    // Opens the smart view editor above this dialog.
    void newSmartView();

    // In this dialog's coordinates.
    QPointF filterCenter() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    Task<void> openResolved(data::SavedSelection selection, std::optional<models::ViewLens> lens);
    Task<void> count(data::SavedSelection selection);
    void paintRows(QPainter& p, const QRectF& visible) const;
    QPointF closeCenter() const;

    PaintedArea* m_list;
    QList<SelectionRow> m_rows;
    QHash<QString, int> m_counts;
    AnswerOrder m_countOrder;
    bool m_loaded = false;
    Subscription m_sub;
};

// Opens the saved selections as a modal dialog over the context; it deletes
// itself.
SavedSelectionsDialog* openSavedSelectionsDialog(QWidget* context);

} // namespace tavrin::widgets::views
