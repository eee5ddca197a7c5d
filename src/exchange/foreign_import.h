#pragma once

// Notes from other note apps: Markdown pages with front matter, wiki links
// and tags, and CSV tables, read into neutral records; and the import run
// that stores them as tasks.

#include "models/pages/page_block.h"
#include "models/tasks/import_records.h"
#include "platform/base/async.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::exchange {

class ForeignImport {
public:
    // A new block id on every call.
    using IdSource = std::function<QString()>;
    // Lower-cased trimmed title → (task id, trimmed title).
    using TitleIndex = QHash<QString, std::pair<QString, QString>>;

    static models::ImportedPage readMarkdown(const QString& text, const QString& fileName, const IdSource& newId);
    // None when the text holds no row.
    static std::optional<models::ImportedTable> readCsv(const QString& text, const QString& fileName);
    static QList<QStringList> splitCsv(const QString& text);
    static QString titleFromFilename(const QString& fileName);
    // Wiki links to indexed titles become link tokens; embeds and unknown
    // targets stay as written.
    static QList<models::PageBlock> resolveWikiLinks(const QList<models::PageBlock>& blocks, const TitleIndex& index);
};

// One picked file: its base name, and its text or none when it could not be
// read (missing, too large, not UTF-8, binary).
struct ForeignFile {
    QString name;
    std::optional<QString> text;
};

struct ImportTally {
    int pages = 0;
    int tables = 0;
    int rows = 0;
    int unreadable = 0;
    int images = 0;

    bool operator==(const ImportTally&) const = default;
    // "imported 2 page(s) and 1 table(s) with 3 row(s), all unscheduled. …"
    QString describe() const;
};

// The file at the path as a ForeignFile, read off the UI thread.
Task<ForeignFile> readForeignFile(QString path);

// Stores each page and table, then turns wiki links between the pages into
// link tokens.
Task<ImportTally> importForeignFiles(std::shared_ptr<state::TaskRepository> repo, QList<ForeignFile> files);

} // namespace tavrin::exchange
