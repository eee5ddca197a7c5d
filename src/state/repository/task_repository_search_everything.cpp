// The wide search: beside the tasks, the attached files, pins, daily notes
// and board cards that hold the words, and the texts of their hits.

#include "state/repository/task_repository_imports.h"
#include "state/repository/task_repository_search_kept.h"
#include "state/repository/task_repository_search_words.h"

#include "data/table_ops.h"
#include "models/tasks/stored_file.h"
#include "models/tasks/task_block_x.h"
#include "models/text/fuzzy_match.h"

#include <vector>

namespace tavrin::state {

using data::TaskBlock;
using namespace search_kept;
using namespace search_words;

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The first n UTF-16 units, one less when the cut would split a surrogate pair.
QString cutAt(const QString& text, qsizetype n)
{
    if (text.size() <= n)
        return text;
    if (n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}

// Up to `limit` characters, else the first `limit` and an ellipsis.
QString shortened(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return cutAt(text, limit) + kEllipsis;
}

// The first line of the trimmed text, trimmed, cut to 60.
QString firstLineTitle(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype nl = trimmed.indexOf(u'\n');
    return shortened((nl < 0 ? trimmed : trimmed.left(nl)).trimmed(), 60);
}

QString untitledOr(const QString& title, const QString& fallback)
{
    const QString t = title.trimmed();
    return t.isEmpty() ? fallback : t;
}

} // namespace

std::optional<QString> TaskRepository::_snippet(const QString& text)
{
    const QString flat = text.simplified();
    if (flat.isEmpty())
        return std::nullopt;
    return shortened(flat, 90);
}

namespace {

// What the wide search reads besides the task search, in one job: of the
// tasks only what a hit shows and what the seal needs; the pins, notes and
// cards that match.
struct EverythingRows {
    QList<TaskBlock> tasks;     // as the task search finds them
    QList<TaskBlock> blocks;    // with files
    QList<TaskBlock> sealable;  // every row with a seal, trashed ones too
    QList<data::Pin> pins;
    QList<data::DailyNote> notes;
    QList<data::BoardItem> cards;

    qsizetype size() const { return blocks.size() + sealable.size() + pins.size() + notes.size() + cards.size(); }
};

// All of it but the tasks hangs on the file and the words alone: the seals
// are tested outside the job.
KeptByState<EverythingRows>& keptEverything()
{
    static KeptByState<EverythingRows> kept;
    return kept;
}

// A row's id, title, files and what its seal is read from.
TaskBlock sealAndFilesOf(const sql::Row& r)
{
    TaskBlock b;
    b.id = data::SqlCodec<QString>::from(r.at(0));
    b.title = data::SqlCodec<QString>::from(r.at(1));
    b.attachmentsJson = data::SqlCodec<QString>::from(r.at(2));
    b.state = data::SqlCodec<QString>::from(r.at(3));
    b.historyJson = data::SqlCodec<QString>::from(r.at(4));
    b.sealCodeHash = data::SqlCodec<std::optional<QString>>::from(r.at(5));
    b.sealDelayMinutes = data::SqlCodec<std::optional<qint64>>::from(r.at(6));
    return b;
}

const QString kSealAndFiles = QStringLiteral("SELECT \"id\", \"title\", \"attachments_json\", \"state\", \"history_json\", "
                                             "\"seal_code_hash\", \"seal_delay_minutes\" FROM \"task_blocks\" WHERE ");

// The rows of a table whose text, lower-cased, holds every word exactly or
// within typos, read whole, in the order given. Only the text columns of the
// other rows are read: each word must first have a stretch of the text
// within typos of it around one of its pieces (a word within k typos keeps
// one of k + 1 pieces whole), which costs far less than matching every word
// of the text.
template <typename Row>
QList<Row> rowsMatching(sql::Executor& e, const QStringList& columns, const QStringList& words,
                        const QList<sql::OrderTerm>& order)
{
    std::vector<QStringList> pieces;
    for (const QString& w : words)
        pieces.push_back(piecesOf(w, models::allowedTypos(w.size())));
    QStringList quoted;
    for (const QString& c : columns)
        quoted << sql::quote(c);
    json::Json kept = json::Json::array();
    QString text;
    QString buffer;
    e.forEachRow(QStringLiteral("SELECT rowid, %1 FROM %2").arg(quoted.join(QStringLiteral(", ")), sql::quote(Row::table().name)),
                 {}, [&](const sql::Row& r) {
                     // The columns as the matcher reads them: each after one space.
                     text.clear();
                     for (qsizetype c = 1; c < r.size(); ++c) {
                         if (c > 1)
                             text += u' ';
                         text += data::SqlCodec<QString>::from(r.at(c));
                     }
                     const QStringView lower = lowered(text, buffer);
                     for (qsizetype w = 0; w < words.size(); ++w)
                         if (!mayHoldWithTypos(lower, words.at(w), pieces[std::size_t(w)]))
                             return;
                     if (matchesAll(lower.toString(), words))
                         kept.push_back(std::get<qint64>(r.at(0)));
                 });
    if (kept.empty())
        return {};
    return data::selectRows<Row>(e, sql::raw(QStringLiteral("rowid IN (SELECT \"value\" FROM json_each(?))"), {json::writeQ(kept)}),
                                 order);
}

// What the wide search reads, in one job with the task search's: each trip
// to a connection costs a wake-up of two threads, more than the reads
// themselves at this size.
std::function<EverythingRows(sql::Executor&)> everythingJob(const QStringList& words,
                                                            std::function<Found(sql::Executor&)> tasks,
                                                            Dropped dropped = {})
{
    return [words, tasks = std::move(tasks), dropped](sql::Executor& e) {
        using sql::col;
        QList<TaskBlock> found = tasks(e).rows;
        if (isDropped(dropped))
            return EverythingRows{};
        const std::optional<SearchKey> key = SearchKey::of(e, words, Wanted{});
        if (key)
            if (std::optional<EverythingRows> kept = keptEverything().find(*key)) {
                kept->tasks = std::move(found);
                return std::move(*kept);
            }
        EverythingRows r;
        // Only rows with files, and the sealed ones, from their partial indexes.
        e.forEachRow(kSealAndFiles + QStringLiteral("\"attachments_json\" <> '[]' AND +\"deleted\" = 0 ORDER BY \"start\""), {},
                     [&](const sql::Row& row) { r.blocks.append(sealAndFilesOf(row)); });
        e.forEachRow(kSealAndFiles + QStringLiteral("\"seal_code_hash\" IS NOT NULL"), {},
                     [&](const sql::Row& row) { r.sealable.append(sealAndFilesOf(row)); });
        r.pins = rowsMatching<data::Pin>(e, {QStringLiteral("body")}, words, {sql::OrderTerm{col(u"position"), false}});
        r.notes = rowsMatching<data::DailyNote>(e, {QStringLiteral("description"), QStringLiteral("checklist_json")}, words,
                                                {sql::OrderTerm{col(u"day"), true}});
        r.cards = rowsMatching<data::BoardItem>(e, {QStringLiteral("label"), QStringLiteral("content")}, words,
                                                {sql::OrderTerm{col(u"z"), false}});
        if (key)
            keptEverything().keep(*key, r, r.size());
        r.tasks = std::move(found);
        return r;
    };
}

// What the wide search reads of the repository's own.
struct HitsOf : TaskRepository {
    using TaskRepository::_monthDayYear;
    using TaskRepository::_queryWords;
    using TaskRepository::_snippet;
};

// The hits of the rows read but the tasks': attached files, pins, daily
// notes and board cards, each group in its own order.
QList<models::SearchHit> otherHits(const EverythingRows& rows, const QStringList& words, const DateTime& now)
{
    using models::SearchHit;
    using models::SearchHitKind;
    QList<SearchHit> hits;
    for (const TaskBlock& block : rows.blocks) {
        if (models::TaskBlockX::isSealedAt(block, now))
            continue;
        for (const QString& path : models::TaskBlockX::attachments(block)) {
            const QString name = models::fileNameOf(path);
            if (!matchesAll(name.toLower(), words))
                continue;
            hits.append(SearchHit{SearchHitKind::attachment, name,
                                  QStringLiteral("on ") + untitledOr(block.title, QStringLiteral("an untitled task")),
                                  block.id, std::nullopt});
        }
    }

    for (const data::Pin& pin : rows.pins) {
        const QString title = pin.body.trimmed().isEmpty() ? QStringLiteral("Empty note") : firstLineTitle(pin.body);
        hits.append(SearchHit{SearchHitKind::pin, title, HitsOf::_snippet(pin.body).value_or(QString()), std::nullopt,
                              std::nullopt});
    }

    for (const data::DailyNote& note : rows.notes) {
        hits.append(SearchHit{SearchHitKind::dailyNote, HitsOf::_monthDayYear(note.day),
                              HitsOf::_snippet(note.description).value_or(QString()), std::nullopt, note.day});
    }

    QSet<QString> sealed;
    for (const TaskBlock& block : rows.sealable)
        if (models::TaskBlockX::isSealedAt(block, now))
            sealed.insert(block.id);
    for (const data::BoardItem& card : rows.cards) {
        if (card.blockId && sealed.contains(*card.blockId))
            continue;
        const QString title = card.label.trimmed().isEmpty() ? firstLineTitle(card.content) : card.label.trimmed();
        hits.append(SearchHit{SearchHitKind::boardNote, title,
                              card.blockId ? QStringLiteral("on a task's board") : QStringLiteral("on the moodboard"),
                              card.blockId, std::nullopt});
    }
    return hits;
}

} // namespace

Task<QList<models::SearchHit>> TaskRepository::searchEverything(QString query)
{
    using models::SearchHit;
    using models::SearchHitKind;
    const auto keep = _self();
    const QStringList words = _queryWords(query);
    if (words.isEmpty())
        co_return QList<SearchHit>{};
    const DateTime now = DateTime::now();

    // A task's hit shows its id, title and description alone.
    const EverythingRows rows = co_await m_db->run(
        everythingJob(words, taskSearchJob(words, now, {}, m_db->heldAllTasks(), &_monthDayYear, Wanted{std::nullopt, 0})));

    QList<SearchHit> hits;
    for (const TaskBlock& block : rows.tasks) {
        hits.append(SearchHit{SearchHitKind::task, untitledOr(block.title, QStringLiteral("Untitled task")),
                              _snippet(block.description).value_or(QString()), block.id, std::nullopt});
    }
    hits.append(otherHits(rows, words, now));
    co_return hits;
}

Task<TasksAndOthers> searchTasksAndOthers(std::shared_ptr<TaskRepository> repo, QString query, QSet<QString> unsealedIds,
                                          search_kept::Dropped dropped)
{
    const QStringList words = HitsOf::_queryWords(query);
    if (words.isEmpty())
        co_return TasksAndOthers{};
    const DateTime now = DateTime::now();
    const std::shared_ptr<data::AppDatabase> db = repo->database();
    EverythingRows rows = co_await db->run(
        everythingJob(words,
                      taskSearchJob(words, now, std::move(unsealedIds), db->heldAllTasks(), &HitsOf::_monthDayYear, {}, dropped),
                      dropped));
    QList<models::SearchHit> others = otherHits(rows, words, now);
    co_return TasksAndOthers{std::move(rows.tasks), std::move(others)};
}

} // namespace tavrin::state
