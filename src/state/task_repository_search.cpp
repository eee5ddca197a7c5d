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

void sortLatestFirst(QList<TaskBlock>& blocks)
{
    // Equal starts fall back to the id so that the order does not depend on
    // how the database happened to return the rows.
    std::stable_sort(blocks.begin(), blocks.end(), [](const TaskBlock& a, const TaskBlock& b) {
        if (a.start.microsecondsSinceEpoch() != b.start.microsecondsSinceEpoch())
            return a.start.microsecondsSinceEpoch() > b.start.microsecondsSinceEpoch();
        return a.id < b.id;
    });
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
};

// "march 10 2025" of a time.
using DayText = QString (*)(const DateTime&);

// The pieces read from plain columns and the made-up words: no JSON column
// but the tags is decoded.
void addPlainPieces(SearchText& t, const TaskBlock& block, DayText dayText)
{
    t.add(block.title.toLower());
    t.add(block.description.toLower());
    const models::BlockState state = models::TaskBlockX::blockState(block);
    t.add(models::toName(state));
    t.add(models::BlockStateX::label(state).toLower());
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
void addDecodedPieces(SearchText& t, const TaskBlock& block)
{
    for (const auto& item : models::TaskBlockX::checklist(block))
        t.add(item.text.toLower());
    // The pages are decoded once here: the per-number accessors decode the
    // whole page list again on every call.
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(block);
    for (const auto& page : pages) {
        t.add(page.description.toLower());
        for (const auto& item : page.checklist())
            t.add(item.text.toLower());
    }
    for (qsizetype number = 1; number <= pages.size() + 1; ++number) {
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

// Whether `test` holds for every word on the block's searchable text. The
// plain pieces begin that text, and both tests that hold on a beginning
// hold on the whole, so the JSON columns are decoded only for a word the
// plain pieces leave open.
template <typename Test>
bool everyWordIn(const TaskBlock& block, const QStringList& words, DayText dayText, Test test)
{
    SearchText t;
    addPlainPieces(t, block, dayText);
    QList<const QString*> open;
    for (const QString& w : words)
        if (!test(QStringView(t.out), w))
            open.append(&w);
    if (open.isEmpty())
        return true;
    addDecodedPieces(t, block);
    return std::all_of(open.cbegin(), open.cend(), [&](const QString* w) { return test(QStringView(t.out), *w); });
}

bool containsWord(QStringView text, const QString& word) { return text.contains(word); }
bool nearWord(QStringView text, const QString& word) { return models::fuzzyContains(text, word); }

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

QString storedText(const TaskBlock& b)
{
    return (b.title + u' ' + b.description + u' ' + b.tagsJson + u' ' + b.checklistJson + u' ' +
            b.additionalPagesJson.value_or(QString()) + u' ' + b.pageBlocksJson.value_or(QString()))
        .toLower();
}

} // namespace

QString TaskRepository::_searchableText(const TaskBlock& block)
{
    SearchText t;
    addPlainPieces(t, block, &_monthDayYear);
    addDecodedPieces(t, block);
    return t.out;
}

QList<TaskBlock> TaskRepository::_searchBlocks(const QList<TaskBlock>& blocks, const QStringList& words,
                                               const DateTime& now, const QSet<QString>& unsealedIds, SearchPass pass)
{
    QList<const TaskBlock*> candidates;
    candidates.reserve(blocks.size());
    for (const TaskBlock& block : blocks) {
        if (models::TaskBlockX::isSealedAt(block, now) && !unsealedIds.contains(block.id))
            continue;
        candidates.append(&block);
    }

    QList<TaskBlock> found;
    if (pass != SearchPass::typosOnly) {
        for (const TaskBlock* block : candidates)
            if (everyWordIn(*block, words, &_monthDayYear, containsWord))
                found.append(*block);
    }
    if (found.isEmpty() && pass != SearchPass::exactOnly) {
        QList<std::pair<const QString*, QStringList>> filtered;
        for (const QString& w : words)
            if (QStringList pieces = typoPieces(w); !pieces.isEmpty())
                filtered.append({&w, std::move(pieces)});
        for (const TaskBlock* block : candidates) {
            if (!filtered.isEmpty()) {
                const QString stored = storedText(*block);
                if (!std::all_of(filtered.cbegin(), filtered.cend(),
                                 [&](const auto& f) { return mayHoldWithTypos(stored, *f.first, f.second); }))
                    continue;
            }
            if (everyWordIn(*block, words, &_monthDayYear, nearWord))
                found.append(*block);
        }
    }
    sortLatestFirst(found);
    return found;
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
    QList<TaskBlock> found = co_await offThread([rows = std::move(rows), words, at, unsealedIds] {
        return _searchBlocks(rows, words, at, unsealedIds, SearchPass::exactOnly);
    });
    if (!found.isEmpty())
        co_return found;

    // Typos: a word that can only match in the stored text narrows the rows
    // to those holding one of its pieces.
    QList<QStringList> groups;
    for (const QString& w : words)
        if (QStringList pieces = typoPieces(w); !pieces.isEmpty())
            groups.append(std::move(pieces));
    if (!groups.isEmpty())
        rows = co_await m_db->select<TaskBlock>(data::inTextIndexAnyOf(groups));
    else
        rows = all ? std::move(*all) : co_await m_db->getAllBlocks();
    co_return co_await offThread([rows = std::move(rows), words, at, unsealedIds = std::move(unsealedIds)] {
        return _searchBlocks(rows, words, at, unsealedIds, SearchPass::typosOnly);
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
