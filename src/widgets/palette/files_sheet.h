#pragma once

// The files sheet: every file the tasks refer to (attachments, voice notes,
// the files and clips in page blocks), narrowed by kind, lane and a search
// over file name and task title. A row opens the file viewer, shows the
// file on disk, goes to its task or drops it from the task (never from the
// disk). Above the filters, the tray's tasks with a button that puts each on
// the timeline.

#include "models/tasks/stored_file.h"
#include "platform/base/async.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/palette/palette_shell.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tavrin::widgets::palette {

class ChipRow;
class FileList;
class TraySection;

// How a row of the list reads and is coloured.
struct FileRowParts {
    Glyph icon;
    QString title;
    QString subtitle;
    quint32 iconInk = 0;
    quint32 titleInk = 0;
    quint32 subtitleInk = 0;
    // Only a file that is there opens and shows in the file manager.
    bool present = false;
};
FileRowParts fileRowParts(const models::StoredFile& file, const views::Look& look);
Glyph fileIcon(const models::StoredFile& file);

class FilesSheet : public PaletteSheet {
    Q_OBJECT

public:
    explicit FilesSheet(QWidget* context);
    ~FilesSheet() override;

    PaletteField* field() const { return m_field; }
    ChipRow* kindChips() const { return m_kinds; }
    ChipRow* laneChips() const { return m_lanes; }
    FileList* list() const { return m_list; }
    TraySection* tray() const { return m_tray; }

    bool pending() const { return !m_files; }
    // The files that pass, latest task start first.
    QList<models::StoredFile> shownFiles() const { return m_shown; }
    // "" while rows show or the list is still coming.
    QString emptyMessage() const;

    void setQuery(const QString& query);
    void setKindFilter(std::optional<models::PreviewKind> kind);
    void setLaneFilter(std::optional<QString> lane);

    // The row actions, by index into shownFiles().
    void openRow(int row);
    void revealRow(int row);
    void goToTask(int row);
    void removeRow(int row);
    // The tray section's actions: select the task alone and close, or put
    // it on the timeline, select it, centre on it and close.
    void selectTrayTask(const QString& id);
    void scheduleTrayTask(const QString& id);

private:
    Task<void> reload();
    Task<void> revealTask(models::StoredFile file);
    Task<void> detach(models::StoredFile file);
    void follow();
    void refilter();

    // What the filter and the rows need of a file, made once per listing,
    // so a keystroke only compares.
    struct Entry {
        models::StoredFile file;
        QString name;  // lower case
        QString title; // lower case
        models::PreviewKind kind = models::PreviewKind::none;
        FileRowParts parts;
    };
    bool passes(const Entry& entry, const QString& query) const;

    WidgetRef m_ref;
    PaletteField* m_field;
    TraySection* m_tray;
    ChipRow* m_kinds;
    ChipRow* m_lanes;
    FileList* m_list;
    QLabel* m_empty;
    QWidget* m_gap;
    std::optional<QList<models::StoredFile>> m_files;
    QList<Entry> m_entries;
    QList<models::StoredFile> m_shown;
    QString m_query;
    std::optional<QString> m_lane;
    std::optional<models::PreviewKind> m_kind;
    std::optional<QSet<QString>> m_allowed;
    quint64 m_request = 0;
    int m_shownHeight = -1;
};

Task<void> showFiles(QWidget* context);

} // namespace tavrin::widgets::palette
