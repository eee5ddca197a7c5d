// The search's matching of words, exactly and within typos, against the
// searchable text of a block, and the tests that tell which words the text
// index can find alone.

#include "state/repository/task_repository_search_words.h"

#include "data/indexes.h"
#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/text/fuzzy_match.h"
#include "state/repository/task_repository.h"

#include <QVarLengthArray>

#include <algorithm>

namespace tavrin::state::search_words {

using data::TaskBlock;

// Every word as a plain substring, else every word within typos.
bool matchesAll(const QString& text, const QStringList& words)
{
    const bool exact = std::all_of(words.cbegin(), words.cend(), [&](const QString& w) { return text.contains(w); });
    if (exact)
        return true;
    return std::all_of(words.cbegin(), words.cend(), [&](const QString& w) { return models::fuzzyContains(text, w); });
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
    void addLower(const QString& piece) { add(piece.toLower()); }
    static constexpr bool done() { return false; }
};

} // namespace

// The text lower-cased, in buffer when it is all ASCII (as nearly every
// stored text is, so no copy is made per row), else as a lower-cased copy.
QStringView lowered(QStringView text, QString& buffer)
{
    // Two plain passes, which the compiler turns into wide instructions.
    const char16_t* in = text.utf16();
    const qsizetype n = text.size();
    char16_t any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= in[i];
    if (any >= 0x80) {
        buffer = text.toString().toLower();
        return buffer;
    }
    buffer.resize(n);
    char16_t* out = reinterpret_cast<char16_t*>(buffer.data());
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char16_t(in[i] + (char16_t(in[i] - u'A') < 26 ? 32 : 0));
    return buffer;
}

namespace {

// The exact test piece by piece: a word holds no white space, so it lies
// within one piece or not at all, and the rest of the text is built only
// while some word is still unmatched.
// Nothing is allocated per row: rows are tested by the thousand.
struct ExactWords {
    QVarLengthArray<const QString*, 8> open;
    void add(QStringView piece)
    {
        open.removeIf([&](const QString* w) { return piece.contains(*w); });
    }
    void addLower(const QString& piece)
    {
        thread_local QString buffer;
        if (!open.isEmpty())
            add(lowered(piece, buffer));
    }
    bool done() const { return open.isEmpty(); }
};

// The tags of a row; most rows have none, and their empty list needs no decoding.
QStringList tagsOf(const TaskBlock& block)
{
    if (block.tagsJson == u"[]")
        return {};
    return models::TaskBlockX::tags(block);
}

// The pieces read from plain columns and the made-up words: no JSON column
// but the tags is decoded.
template <typename Sink>
void addPlainPieces(Sink& t, const TaskBlock& block, DayText dayText)
{
    t.addLower(block.title);
    if (t.done())
        return;
    t.addLower(block.description);
    if (t.done())
        return;
    const models::BlockState state = models::TaskBlockX::blockState(block);
    t.add(models::toName(state));
    t.addLower(models::BlockStateX::label(state));
    if (t.done())
        return;
    t.add(dayText(block.start));
    t.add(dayText(block.end));
    if (block.rating) {
        const qint64 r = *block.rating;
        t.add(u' ' + QString::number(r) + QStringLiteral(" star ") + (r == 1 ? QString() : QStringLiteral("stars")));
    }
    for (const QString& tag : tagsOf(block))
        t.add(tag);
}

// The pieces that follow: checklists, pages and their blocks.
template <typename Sink>
void addDecodedPieces(Sink& t, const TaskBlock& block)
{
    for (const auto& item : models::TaskBlockX::checklist(block))
        t.addLower(item.text);
    if (t.done())
        return;
    // The pages are decoded once here: the per-number accessors decode the
    // whole page list again on every call.
    const QList<models::BlockPage> pages = models::TaskBlockX::additionalPages(block);
    for (const auto& page : pages) {
        t.addLower(page.description);
        for (const auto& item : page.checklist())
            t.addLower(item.text);
    }
    for (qsizetype number = 1; number <= pages.size() + 1; ++number) {
        if (t.done())
            return;
        const models::PageLayout layout = number == 1 ? models::PageLayout::decode(block.pageBlocksJson)
                                                      : models::PageLayout::decode(pages.at(number - 2).blocksJson);
        for (const auto& top : layout.blocks) {
            for (const auto& b : top.descendants()) {
                t.addLower(b.title);
                t.addLower(b.body);
                for (const QString& link : b.links)
                    t.addLower(link);
                for (const auto& check : b.checks)
                    t.addLower(check.text);
                for (const auto& row : b.cells)
                    for (const QString& cell : row)
                        t.addLower(cell);
                for (const auto& bar : b.bars)
                    t.addLower(bar.label);
            }
        }
    }
}

// The text of the pieces from the JSON columns, each after one space, as the
// text index keeps it; none when a column cannot be read.
std::optional<QString> listTextOf(const QString& checklistJson, const std::optional<QString>& pagesJson,
                                  const std::optional<QString>& blocksJson)
{
    TaskBlock block;
    block.checklistJson = checklistJson;
    block.additionalPagesJson = pagesJson;
    block.pageBlocksJson = blocksJson;
    SearchText t;
    t.first = false;
    try {
        addDecodedPieces(t, block);
    } catch (...) {
        // The search decodes the row itself and fails as it should.
        return std::nullopt;
    }
    return t.out;
}

const bool kListTextsMade = [] {
    data::setListTextMaker(&listTextOf);
    return true;
}();

WordBits allWordBits(qsizetype count)
{
    return count >= kWordBits ? (WordBits(1) << kWordBits) - 1 : (WordBits(1) << count) - 1;
}

// The words of the bits (and every word past them), as a test's open words.
void openWords(ExactWords& t, const QStringList& words, WordBits bits)
{
    for (qsizetype w = 0; w < words.size(); ++w)
        if (w >= kWordBits || (bits >> w & 1))
            t.open.append(&words.at(w));
}

WordBits bitsOf(const ExactWords& t, const QStringList& words)
{
    WordBits bits = 0;
    for (const QString* w : t.open)
        bits |= WordBits(1) << std::min<qsizetype>(w - words.constData(), kWordBits - 1);
    return bits;
}

} // namespace

// The words the plain pieces leave open, of those a substring must hold:
// the title and the description when only stored text can hold the words
// (the tags, whose JSON costs most to read, are left to the rest), else all
// the plain pieces.
WordBits openAfterPlain(const TaskBlock& block, const QStringList& words, DayText dayText, bool storedOnly)
{
    ExactWords t;
    openWords(t, words, allWordBits(words.size()));
    if (storedOnly) {
        t.addLower(block.title);
        t.addLower(block.description);
    } else {
        addPlainPieces(t, block, dayText);
    }
    return bitsOf(t, words);
}

// Whether the rest of the block's searchable text holds the open words as
// substrings: the list text, when the index keeps one, stands for the
// decoded pieces; the tags follow when the plain pieces left them out.
bool openInRest(const TaskBlock& block, const QStringList& words, WordBits open, const QString* listText,
                bool storedOnly)
{
    ExactWords t;
    openWords(t, words, open);
    if (listText && !t.done())
        t.add(*listText);
    if (storedOnly && !t.done())
        for (const QString& tag : tagsOf(block))
            t.add(tag);
    if (!listText && !t.done())
        addDecodedPieces(t, block);
    return t.done();
}

// Whether every word is a plain substring of the block's searchable text.
// Words that only stored text can hold skip the made-up pieces.
bool everyWordExactlyIn(const TaskBlock& block, const QStringList& words, DayText dayText,
                        const QString* listText, bool storedOnly)
{
    return openInRest(block, words, openAfterPlain(block, words, dayText, storedOnly), listText, storedOnly);
}

namespace {

// The words the plain pieces leave open, of those within typos of a stretch.
WordBits nearlyOpenIn(const SearchText& t, const QStringList& words)
{
    WordBits bits = 0;
    for (qsizetype w = 0; w < words.size(); ++w)
        if (!models::fuzzyContains(QStringView(t.out), words.at(w)))
            bits |= WordBits(1) << std::min<qsizetype>(w, kWordBits - 1);
    return bits;
}

} // namespace

WordBits nearlyOpenAfterPlain(const TaskBlock& block, const QStringList& words, DayText dayText)
{
    SearchText t;
    addPlainPieces(t, block, dayText);
    return nearlyOpenIn(t, words);
}

namespace {

// Whether the open words are within typos of the plain pieces in t and the
// rest of the block's searchable text after them (a stretch may run from the
// one into the other).
bool nearlyOpenInRest(SearchText& t, const TaskBlock& block, const QStringList& words, WordBits open,
                      const QString* listText)
{
    if (!open)
        return true;
    if (listText)
        t.out += *listText;
    else
        addDecodedPieces(t, block);
    for (qsizetype w = 0; w < words.size(); ++w)
        if ((w >= kWordBits || (open >> w & 1)) && !models::fuzzyContains(QStringView(t.out), words.at(w)))
            return false;
    return true;
}

} // namespace

bool nearlyOpenInRest(const TaskBlock& block, const QStringList& words, WordBits open, DayText dayText,
                      const QString* listText)
{
    if (!open)
        return true;
    SearchText t;
    addPlainPieces(t, block, dayText);
    return nearlyOpenInRest(t, block, words, open, listText);
}

// Whether every word is within typos of the block's searchable text. The
// plain pieces begin that text, and a test that holds on a beginning holds
// on the whole, so the JSON columns are decoded only for a word the plain
// pieces leave open.
bool everyWordNearlyIn(const TaskBlock& block, const QStringList& words, DayText dayText, const QString* listText)
{
    SearchText t;
    addPlainPieces(t, block, dayText);
    return nearlyOpenInRest(t, block, words, nearlyOpenIn(t, words), listText);
}

namespace {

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

} // namespace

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

// The word cut into k + 1 pieces of (nearly) equal length: k edits leave one
// of them whole.
QStringList piecesOf(const QString& word, int k)
{
    QStringList pieces;
    qsizetype at = 0;
    for (int i = 0; i <= k; ++i) {
        const qsizetype length = (word.size() - at) / (k + 1 - i);
        pieces << word.mid(at, length);
        at += length;
    }
    return pieces;
}

// Whether every block whose searchable text holds the word within typos
// (some typos allowed) has it so in its stored text.
bool typosInStoredTextOnly(const QString& word)
{
    const int k = models::allowedTypos(word.size());
    if (k == 0 || !data::textIndexFinds(word) || word.contains(u'-'))
        return false;
    // A made-up word or number within k edits may match any block.
    const auto digits = std::count_if(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); });
    if (word.size() - digits <= k)
        return false;
    return std::none_of(kMadeUpWords.cbegin(), kMadeUpWords.cend(),
                        [&](const QString& made) { return models::fuzzyContains(made, word); });
}

// The word cut into k + 1 pieces of three or more characters, when typos
// can only be found in the stored text: k edits leave one piece whole, so a
// block that matches with typos holds one of the pieces as it is stored.
// Empty when the word gives no such pieces.
QStringList typoPieces(const QString& word)
{
    const int k = models::allowedTypos(word.size());
    if (word.size() < 3 * (k + 1) || !typosInStoredTextOnly(word))
        return {};
    return piecesOf(word, k);
}

namespace {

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

} // namespace

// A cheap test on the stored text, lower-cased, that holds for every block
// whose searchable text has the word within typos: the whole piece lies at
// most k places off its spot in the matching stretch.
bool mayHoldWithTypos(QStringView stored, const QString& word, const QStringList& pieces)
{
    const int k = models::allowedTypos(word.size());
    qsizetype offset = 0;
    for (const QString& piece : pieces) {
        for (qsizetype at = stored.indexOf(piece); at >= 0; at = stored.indexOf(piece, at + 1)) {
            const qsizetype from = std::max<qsizetype>(0, at - offset - k);
            const qsizetype to = std::min(stored.size(), at - offset + word.size() + 2 * k);
            if (withinEdits(stored.mid(from, to - from), word, k))
                return true;
        }
        offset += piece.size();
    }
    return false;
}
} // namespace tavrin::state::search_words

namespace tavrin::state {

QString TaskRepository::_searchableText(const data::TaskBlock& block)
{
    search_words::SearchText t;
    search_words::addPlainPieces(t, block, &_monthDayYear);
    search_words::addDecodedPieces(t, block);
    return t.out;
}

} // namespace tavrin::state
