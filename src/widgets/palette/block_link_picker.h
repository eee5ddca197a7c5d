#pragma once

// The task link picker: chooses the task a link in a text points to. It opens
// on the 40 tasks that start latest, narrows to the tasks that hold the
// words typed, never offers the task the link is written in, and keeps
// sealed tasks out unless they were unsealed during this run.

#include "data/tables.h"
#include "widgets/palette/palette_shell.h"

#include <QList>
#include <QSet>

#include <functional>
#include <optional>

namespace tavrin::widgets::palette {

class BlockLinkPicker : public PaletteSheet {
    Q_OBJECT

public:
    static constexpr int kRecent = 40;

    // The candidates of a trimmed, non-empty text (tests replace it).
    using Search = std::function<Task<QList<data::TaskBlock>>(QString text, DateTime now, QSet<QString> unsealed)>;

    BlockLinkPicker(QWidget* context, QString sourceId, Search search = {});

    const QList<data::TaskBlock>& results() const { return m_results; }
    PaletteField* field() const { return m_field; }
    PaletteList* list() const { return m_list; }
    QString emptyMessage() const;

    void search(const QString& text);
    // The recent list of the empty text: the latest starts of the rows (by
    // start, earliest first) that are not sealed, or were unsealed.
    static QList<data::TaskBlock> recent(const QList<data::TaskBlock>& byStart, const DateTime& now,
                                         const QSet<QString>& unsealed);

private:
    Task<void> runSearch(QString text, int number);
    void pick(const data::TaskBlock& task);

    QString m_sourceId;
    Search m_search;
    PaletteField* m_field;
    PaletteList* m_list;
    QLabel* m_empty;
    QList<data::TaskBlock> m_results;
    int m_searchNumber = 0;
};

Task<std::optional<data::TaskBlock>> showBlockLinkPicker(QWidget* context, QString sourceId);

} // namespace tavrin::widgets::palette
