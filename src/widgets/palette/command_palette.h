#pragma once

// The command palette: one field that runs any of the app's 28 commands and
// searches the user's data at the same time. The commands are ranked by
// their labels; under them come the tasks that hold the words typed, then
// files, pins, daily notes and board cards.

#include "data/tables.h"
#include "models/tasks/stored_file.h"
#include "widgets/palette/palette_shell.h"

#include <QColor>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin::widgets::palette {

class CommandPalette : public PaletteSheet {
    Q_OBJECT

public:
    // One row: a command or a hit.
    struct Entry {
        QString label;
        std::optional<QString> hint;
        Glyph icon = Glyph::search;
        std::optional<quint32> tint;
        std::function<void()> run;
    };

    using Answers = std::pair<QList<data::TaskBlock>, QList<models::SearchHit>>;
    // Both searches of a query: the tasks, then everything else.
    using Search = std::function<Task<Answers>(QString query)>;

    explicit CommandPalette(QWidget* context);

    // The rows shown now: the ranked commands, then the task hits, then the
    // other hits. A hit's row is made when it is asked for (painted or run).
    int rowCount() const;
    Entry entryAt(int row);
    QList<Entry> entries();
    QStringList labels();
    PaletteField* field() const { return m_field; }
    PaletteList* list() const { return m_list; }
    QString emptyMessage() const;
    // Replaces the repository's searches (tests).
    void setSearch(Search search) { m_search = std::move(search); }

    // Called with the field's whole text at every change.
    void onQueryChanged(const QString& text);
    // The label of a task hit, and its hint (the date with its year when
    // that is not the year of `now`).
    static QString taskLabel(const data::TaskBlock& task);
    static QString taskHint(const data::TaskBlock& task, const DateTime& now);

private:
    QList<Entry> commands();
    void rebuild();
    Task<void> runSearch(QString text, int number);
    void revealBlock(const data::TaskBlock& task);
    void revealTaskId(const QString& id);
    Task<void> revealStored(QString id);
    void openHit(const models::SearchHit& hit);
    // The endings of a command.
    void actThenClose(const std::function<void()>& action);
    void createThenSelect(std::function<Task<data::TaskBlock>()> create);
    Task<void> createAndSelect(std::function<Task<data::TaskBlock>()> create);

    PaletteField* m_field;
    PaletteList* m_list;
    QLabel* m_empty;
    PaletteFooter* m_footer;
    QString m_query;
    QList<data::TaskBlock> m_taskHits;
    QList<models::SearchHit> m_otherHits;
    QList<Entry> m_commands;
    int m_searchNumber = 0;
    bool m_searching = false;
    std::shared_ptr<std::atomic<bool>> m_dropped; // of the search running
    bool m_busy = false;
    Search m_search;
};

// Opens the palette over the context; completes when it closes.
Task<void> showCommandPalette(QWidget* context);

} // namespace tavrin::widgets::palette
