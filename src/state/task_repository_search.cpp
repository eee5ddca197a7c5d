// Search: the blocks whose text holds every word of a query, and the wider
// search over pins, daily notes, board cards and attached files. Both read
// the rows afresh on every call and write nothing.

#include "state/task_repository_edit.h"
#include "state/task_repository_imports.h"

#include "data/indexes.h"
#include "data/table_ops.h"
#include "models/block_page.h"
#include "models/fuzzy_match.h"
#include "models/page_block.h"
#include "models/page_layout.h"
#include "models/stored_file.h"
#include "models/tags_properties.h"
#include "models/task_block_x.h"
#include "platform/off_thread.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>

namespace tavrin::state {

using data::TaskBlock;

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

// Every word as a plain substring, else every word within typos.
bool matchesAll(const QString& text, const QStringList& words)
{
    const bool exact = std::all_of(words.cbegin(), words.cend(), [&](const QString& w) { return text.contains(w); });
    if (exact)
        return true;
    return std::all_of(words.cbegin(), words.cend(), [&](const QString& w) { return models::fuzzyContains(text, w); });
}

// The kept rows, latest start first, moved out of the rows read. Equal
// starts fall back to the id so that the order does not depend on how the
// database happened to return the rows.
QList<TaskBlock> latestFirst(QList<TaskBlock>& blocks, QList<qsizetype> kept)
{
    std::sort(kept.begin(), kept.end(), [&](qsizetype x, qsizetype y) {
        const TaskBlock& a = blocks.at(x);
        const TaskBlock& b = blocks.at(y);
        if (a.start.microsecondsSinceEpoch() != b.start.microsecondsSinceEpoch())
            return a.start.microsecondsSinceEpoch() > b.start.microsecondsSinceEpoch();
        return a.id < b.id;
    });
    QList<TaskBlock> out;
    out.reserve(kept.size());
    for (const qsizetype i : kept)
        out.append(std::move(blocks[i]));
    return out;
}

QString untitledOr(const QString& title, const QString& fallback)
{
    const QString t = title.trimmed();
    return t.isEmpty() ? fallback : t;
}

} // namespace

QStringList TaskRepository::_queryWords(const QString& query)
{
    return query.toLower().trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QString TaskRepository::_monthDayYear(const DateTime& time)
{
    static const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                          "july",    "august",   "september", "october", "november", "december"};
    const auto f = time.toLocal().fields();
    return QString::fromLatin1(kMonths[f.month - 1]) + u' ' + QString::number(f.day) + u' ' +
           QString::number(f.year).rightJustified(4, u'0');
}

std::optional<QString> TaskRepository::_snippet(const QString& text)
{
    const QString flat = text.simplified();
    if (flat.isEmpty())
        return std::nullopt;
    return shortened(flat, 90);
}

namespace {

// The searchable text as it is built, piece by piece, each after one space.
struct SearchText {
    QString out;
    bool first = true;
    void add(const QString& piece)
    {
        if (!first)
            out += u' ';
        first = false;
        out += piece;
    }
    static constexpr bool done() { return false; }
};

// The exact test piece by piece: a word holds no white space, so it lies
// within one piece or not at all, and the rest of the text is built only
// while some word is still unmatched.
struct ExactWords {
    QList<const QString*> open;
    void add(const QString& piece)
    {
        open.removeIf([&](const QString* w) { return piece.contains(*w); });
    }
    bool done() const { return open.isEmpty(); }
};

// "march 10 2025" of a time.
using DayText = QString (*)(const DateTime&);

// The pieces read from plain columns and the made-up words: no JSON column
// but the tags is decoded.
template <typename Sink>
void addPlainPieces(Sink& t, const TaskBlock& block, DayText dayText)
{
    t.add(block.title.toLower());
    if (t.done())
        return;
    t.add(block.description.toLower());
    if (t.done())
        return;
    const models::BlockState state = models::TaskBlockX::blockState(block);
    t.add(models::toName(state));
    t.add(models::BlockStateX::label(state).toLower());
    if (t.done())
        return;
    t.add(dayText(block.start));
    t.add(dayText(block.end));
    if (block.rating) {
        const qint64 r = *block.rating;
        t.add(u' ' + QString::number(r) + QStringLiteral(" star ") + (r == 1 ? QString() : QStringLiteral("stars")));
    }
    for (const QString& tag : models::TaskBlockX::tags(block))
        t.add(tag);
}

// The pieces that follow: checklists, pages and their blocks.
template <typename Sink>
void addDecodedPieces(Sink& t, const TaskBlock& block)
{
    for (const auto& item : models::TaskBlockX::checklist(block))
        t.add(item.text.toLower());
    if (t.done())
        return;
    // The pages are decoded once here: the per-number accessors decode the
    // whole page list again on every call.
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(block);
    for (const auto& page : pages) {
        t.add(page.description.toLower());
        for (const auto& item : page.checklist())
            t.add(item.text.toLower());
    }
    for (qsizetype number = 1; number <= pages.size() + 1; ++number) {
        if (t.done())
            return;
        const models::PageLayout layout = number == 1 ? models::PageLayout::decode(block.pageBlocksJson)
                                                      : models::PageLayout::decode(pages.at(number - 2).blocksJson);
        for (const auto& top : layout.blocks) {
            for (const auto& b : top.descendants()) {
                t.add(b.title.toLower());
                t.add(b.body.toLower());
                for (const QString& link : b.links)
                    t.add(link.toLower());
                for (const auto& check : b.checks)
                    t.add(check.text.toLower());
                for (const auto& row : b.cells)
                    for (const QString& cell : row)
                        t.add(cell.toLower());
                for (const auto& bar : b.bars)
                    t.add(bar.label.toLower());
            }
        }
    }
}

// Whether every word is a plain substring of the block's searchable text.
bool everyWordExactlyIn(const TaskBlock& block, const QStringList& words, DayText dayText)
{
    ExactWords t;
    for (const QString& w : words)
        t.open.append(&w);
    addPlainPieces(t, block, dayText);
    if (!t.done())
        addDecodedPieces(t, block);
    return t.done();
}

// Whether every word is within typos of the block's searchable text. The
// plain pieces begin that text, and a test that holds on a beginning holds
// on the whole, so the JSON columns are decoded only for a word the plain
// pieces leave open.
bool everyWordNearlyIn(const TaskBlock& block, const QStringList& words, DayText dayText)
{
    SearchText t;
    addPlainPieces(t, block, dayText);
    QList<const QString*> open;
    for (const QString& w : words)
        if (!models::fuzzyContains(QStringView(t.out), w))
            open.append(&w);
    if (open.isEmpty())
        return true;
    addDecodedPieces(t, block);
    return std::all_of(open.cbegin(), open.cend(),
                       [&](const QString* w) { return models::fuzzyContains(QStringView(t.out), *w); });
}


// Words that the searchable text makes up beside the stored columns: state
// names and labels, month names and the rating's words. Numbers (days, years,
// ratings) are made up too.
const QStringList kMadeUpWords{
    QStringLiteral("upcoming"), QStringLiteral("active"),   QStringLiteral("completed"), QStringLiteral("missed"),
    QStringLiteral("partial"),  QStringLiteral("cancelled"), QStringLiteral("january"),  QStringLiteral("february"),
    QStringLiteral("march"),    QStringLiteral("april"),    QStringLiteral("may"),       QStringLiteral("june"),
    QStringLiteral("july"),     QStringLiteral("august"),   QStringLiteral("september"), QStringLiteral("october"),
    QStringLiteral("november"), QStringLiteral("december"), QStringLiteral("stars"),
};

// Whether every block whose searchable text holds the word has it in its
// stored text, where the text index finds it. A tag is stored before its
// separators become "-", so a word with "-" may be in a tag alone.
bool inStoredTextOnly(const QString& word)
{
    if (!data::textIndexFinds(word) || word.contains(u'-'))
        return false;
    if (std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); }))
        return false;
    return std::none_of(kMadeUpWords.cbegin(), kMadeUpWords.cend(), [&](const QString& made) { return made.contains(word); });
}

// The word cut into k + 1 pieces of three or more characters, when typos
// can only be found in the stored text: k edits leave one piece whole, so a
// block that matches with typos holds one of the pieces as it is stored.
// Empty when the word gives no such pieces.
QStringList typoPieces(const QString& word)
{
    const int k = models::allowedTypos(word.size());
    if (k == 0 || word.size() < 3 * (k + 1) || !data::textIndexFinds(word) || word.contains(u'-'))
        return {};
    // A made-up word or number within k edits may match any block.
    const auto digits = std::count_if(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); });
    if (word.size() - digits <= k)
        return {};
    if (std::any_of(kMadeUpWords.cbegin(), kMadeUpWords.cend(),
                    [&](const QString& made) { return models::fuzzyContains(made, word); }))
        return {};
    QStringList pieces;
    qsizetype at = 0;
    for (int i = 0; i <= k; ++i) {
        const qsizetype length = (word.size() - at) / (k + 1 - i);
        pieces << word.mid(at, length);
        at += length;
    }
    return pieces;
}

// Whether some stretch of the text lies within k edits of the word (free
// start and end).
bool withinEdits(QStringView text, QStringView word, int k)
{
    const qsizetype m = word.size();
    QVarLengthArray<int, 64> column(m + 1);
    for (qsizetype i = 0; i <= m; ++i)
        column[i] = int(i);
    for (const QChar c : text) {
        int diagonal = 0; // the stretch may start anywhere
        for (qsizetype i = 1; i <= m; ++i) {
            const int above = column[i];
            column[i] = std::min({above + 1, column[i - 1] + 1, diagonal + (word[i - 1] == c ? 0 : 1)});
            diagonal = above;
        }
        if (column[m] <= k)
            return true;
    }
    return false;
}

// A cheap test on the stored text, lower-cased, that holds for every block
// whose searchable text has the word within typos: the whole piece lies at
// most k places off its spot in the matching stretch.
bool mayHoldWithTypos(const QString& stored, const QString& word, const QStringList& pieces)
{
    const int k = models::allowedTypos(word.size());
    qsizetype offset = 0;
    for (const QString& piece : pieces) {
        for (qsizetype at = stored.indexOf(piece); at >= 0; at = stored.indexOf(piece, at + 1)) {
            const qsizetype from = std::max<qsizetype>(0, at - offset - k);
            const qsizetype to = std::min(stored.size(), at - offset + word.size() + 2 * k);
            if (withinEdits(QStringView(stored).mid(from, to - from), word, k))
                return true;
        }
        offset += piece.size();
    }
    return false;
}

// The columns the text index covers, read before whole rows.
const QString kStoredTextColumns = QStringLiteral(
    "\"title\", \"description\", \"tags_json\", \"checklist_json\", \"additional_pages_json\", \"page_blocks_json\"");

// The stored text of a row of rowid and the text columns, lower-cased.
QString storedText(const sql::Row& row)
{
    QString out;
    for (int i = 1; i < row.size(); ++i) {
        if (const auto* text = std::get_if<QString>(&row.at(i))) {
            out += *text;
            out += u' ';
        }
    }
    return out.toLower();
}

} // namespace

QString TaskRepository::_searchableText(const TaskBlock& block)
{
    SearchText t;
    addPlainPieces(t, block, &_monthDayYear);
    addDecodedPieces(t, block);
    return t.out;
}

QList<TaskBlock> TaskRepository::_searchBlocks(QList<TaskBlock> blocks, const QStringList& words, const DateTime& now,
                                               const QSet<QString>& unsealedIds, SearchPass pass)
{
    QList<qsizetype> candidates;
    candidates.reserve(blocks.size());
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const TaskBlock& block = blocks.at(i);
        if (models::TaskBlockX::isSealedAt(block, now) && !unsealedIds.contains(block.id))
            continue;
        candidates.append(i);
    }

    QList<qsizetype> kept;
    if (pass != SearchPass::typosOnly) {
        for (const qsizetype i : candidates)
            if (everyWordExactlyIn(blocks.at(i), words, &_monthDayYear))
                kept.append(i);
    }
    if (kept.isEmpty() && pass != SearchPass::exactOnly) {
        for (const qsizetype i : candidates)
            if (everyWordNearlyIn(blocks.at(i), words, &_monthDayYear))
                kept.append(i);
    }
    return latestFirst(blocks, std::move(kept));
}

Task<QList<TaskBlock>> TaskRepository::search(QString query, std::optional<DateTime> now, QSet<QString> unsealedIds)
{
    const auto keep = _self();
    const QStringList words = _queryWords(query);
    if (words.isEmpty())
        co_return QList<TaskBlock>{};
    const DateTime at = now ? *now : DateTime::now();

    // An exact match needs every word in the block's text, so the blocks the
    // text index gives for the words it can look for hold every exact match.
    // Decoding rows' pages takes a while over thousands of tasks: off the UI
    // thread, and off the database worker so other queries go on.
    QStringList indexed;
    for (const QString& w : words)
        if (inStoredTextOnly(w))
            indexed.append(w);
    std::optional<QList<TaskBlock>> all;
    QList<TaskBlock> rows = indexed.isEmpty() ? *(all = co_await m_db->getAllBlocks())
                                              : co_await m_db->select<TaskBlock>(data::inTextIndex(indexed));
    QList<TaskBlock> found = co_await offThread([rows = std::move(rows), words, at, unsealedIds]() mutable {
        return _searchBlocks(std::move(rows), words, at, unsealedIds, SearchPass::exactOnly);
    });
    if (!found.isEmpty())
        co_return found;

    // Typos: a word that can only match in the stored text narrows the rows
    // to those holding one of its pieces. Their stored text is tested first,
    // and only the rows that may match are read whole.
    QList<std::pair<QString, QStringList>> filtered;
    for (const QString& w : words)
        if (QStringList pieces = typoPieces(w); !pieces.isEmpty())
            filtered.append({w, std::move(pieces)});
    if (!filtered.isEmpty()) {
        QList<QStringList> groups;
        for (const auto& f : filtered)
            groups.append(f.second);
        const sql::Expr where = data::inTextIndexAnyOf(groups);
        sql::Rows texts = co_await m_db->customSelect(QStringLiteral("SELECT rowid, %1 FROM \"task_blocks\" WHERE %2")
                                                          .arg(kStoredTextColumns, where.sql),
                                                      where.args);
        const QString rowids = co_await offThread([texts = std::move(texts), filtered] {
            QStringList out;
            for (const sql::Row& row : texts) {
                const QString stored = storedText(row);
                if (std::all_of(filtered.cbegin(), filtered.cend(),
                                [&](const auto& f) { return mayHoldWithTypos(stored, f.first, f.second); }))
                    out << QString::number(std::get<qint64>(row.at(0)));
            }
            return u'[' + out.join(u',') + u']';
        });
        rows = co_await m_db->select<TaskBlock>(
            // A row trashed between the two reads is left out again.
            sql::raw(QStringLiteral("+\"deleted\" = 0 AND rowid IN (SELECT \"value\" FROM json_each(?))"), {rowids}));
    } else {
        rows = all ? std::move(*all) : co_await m_db->getAllBlocks();
    }
    co_return co_await offThread([rows = std::move(rows), words, at, unsealedIds = std::move(unsealedIds)]() mutable {
        return _searchBlocks(std::move(rows), words, at, unsealedIds, SearchPass::typosOnly);
    });
}

namespace {

// What the wide search reads besides the task search, in one job.
struct EverythingRows {
    QList<TaskBlock> blocks;
    QList<TaskBlock> sealable; // every row with a seal, trashed ones too
    QList<data::Pin> pins;
    QList<data::DailyNote> notes;
    QList<data::BoardItem> cards;
};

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

    QList<SearchHit> hits;
    for (const TaskBlock& block : co_await search(query, now)) {
        hits.append(SearchHit{SearchHitKind::task, untitledOr(block.title, QStringLiteral("Untitled task")),
                              _snippet(block.description).value_or(QString()), block.id, std::nullopt});
    }

    const EverythingRows rows = co_await m_db->run([](sql::Executor& e) {
        using sql::col;
        EverythingRows r;
        // Only rows with files, and the sealed ones, from their partial indexes.
        r.blocks = data::selectRows<TaskBlock>(
            e, sql::raw(QStringLiteral("\"attachments_json\" <> '[]' AND +\"deleted\" = 0")), {_byStart()});
        r.sealable = data::selectRows<TaskBlock>(e, sql::isNotNull(col(u"seal_code_hash")));
        r.pins = data::selectRows<data::Pin>(e, std::nullopt, {sql::OrderTerm{col(u"position"), false}});
        r.notes = data::selectRows<data::DailyNote>(e, std::nullopt, {sql::OrderTerm{col(u"day"), true}});
        r.cards = data::selectRows<data::BoardItem>(e, std::nullopt, {sql::OrderTerm{col(u"z"), false}});
        return r;
    });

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
        if (!matchesAll(pin.body.toLower(), words))
            continue;
        const QString title = pin.body.trimmed().isEmpty() ? QStringLiteral("Empty note") : firstLineTitle(pin.body);
        hits.append(SearchHit{SearchHitKind::pin, title, _snippet(pin.body).value_or(QString()), std::nullopt,
                              std::nullopt});
    }

    for (const data::DailyNote& note : rows.notes) {
        if (!matchesAll((note.description + u' ' + note.checklistJson).toLower(), words))
            continue;
        hits.append(SearchHit{SearchHitKind::dailyNote, _monthDayYear(note.day),
                              _snippet(note.description).value_or(QString()), std::nullopt, note.day});
    }

    QSet<QString> sealed;
    for (const TaskBlock& block : rows.sealable)
        if (models::TaskBlockX::isSealedAt(block, now))
            sealed.insert(block.id);
    for (const data::BoardItem& card : rows.cards) {
        if (card.blockId && sealed.contains(*card.blockId))
            continue;
        if (!matchesAll((card.label + u' ' + card.content).toLower(), words))
            continue;
        const QString title = card.label.trimmed().isEmpty() ? firstLineTitle(card.content) : card.label.trimmed();
        hits.append(SearchHit{SearchHitKind::boardNote, title,
                              card.blockId ? QStringLiteral("on a task's board") : QStringLiteral("on the moodboard"),
                              card.blockId, std::nullopt});
    }
    co_return hits;
}

} // namespace tavrin::state
