/*
 * Finds a slash command before the caret and ranks the block kinds its word may mean. slashRunAt
 * takes the text and gives the slash position and the query; matching then scores the offerable
 * kinds against that query and best takes the top one. Both the offered kinds and their words come
 * from one word table, so a kind missing there cannot be found by typing. A second list, the
 * common order, breaks ties and supplies the suggestions for an empty query.
 */
#include "models/pages/slash_insert.h"

#include <QHash>

#include <algorithm>

namespace tavrin::models {

namespace {

using K = PageBlockKind;

struct KindWords {
    PageBlockKind kind;
    QStringList words;
};

// Words must be lower case, because queries are lowered before they are compared. A word may serve
// several kinds: "bar" names both chart and progress, and rank decides which comes first.
const QList<KindWords>& wordTable()
{
    static const QList<KindWords> table = {
        {K::heading, {"heading", "h1", "title", "header"}},
        {K::subtitle, {"subtitle", "h2", "subheading"}},
        {K::text, {"text", "paragraph", "note", "p"}},
        {K::checklist, {"checklist", "todo", "task", "checkbox"}},
        {K::links, {"links", "link", "related"}},
        {K::code, {"code", "snippet"}},
        {K::table, {"table", "grid"}},
        {K::chart, {"chart", "bar", "graph"}},
        {K::callout, {"callout", "aside", "info"}},
        {K::quote, {"quote", "blockquote"}},
        {K::divider, {"divider", "rule", "line", "separator"}},
        {K::question, {"question", "ask", "prompt"}},
        {K::spacer, {"spacer", "space", "gap"}},
        {K::image, {"image", "picture", "photo"}},
        {K::bullets, {"bullets", "list", "bulleted"}},
        {K::numbered, {"numbered", "ordered", "steps"}},
        {K::chartLine, {"line chart", "trend"}},
        {K::chartPie, {"pie", "pie chart"}},
        {K::progress, {"progress", "bar"}},
        {K::tableOfContents, {"contents", "toc", "outline"}},
        {K::frame, {"frame", "group", "columns"}},
        {K::toggle, {"toggle", "collapse", "details", "fold"}},
        {K::button, {"button", "cta"}},
        {K::gallery, {"gallery", "images", "photos"}},
        {K::file, {"file", "attachment"}},
        {K::synced, {"synced", "sync", "mirror", "reuse"}},
        {K::equation, {"equation", "math", "tex", "latex"}},
        {K::embed, {"embed", "bookmark", "preview", "web"}},
        {K::profile, {"profile", "bio", "about me", "avatar"}},
        {K::stats, {"stats", "numbers", "figures", "metrics"}},
        {K::countdown, {"countdown", "deadline", "launch"}},
    };
    return table;
}

// The position in this list is the rank, so moving an entry changes both tie-breaking and the five
// kinds shown for an empty query. It must keep at least kMaxResults entries, since matching takes
// that many from its front.
const QList<PageBlockKind>& commonOrder()
{
    static const QList<PageBlockKind> order = {
        K::text,     K::heading, K::checklist, K::bullets, K::subtitle, K::numbered, K::divider, K::quote,
        K::callout,  K::code,    K::table,     K::toggle,  K::image,    K::links,    K::chart,   K::gallery,
    };
    return order;
}

// A slash may follow these without being part of a word or a path.
bool opensAWord(QChar c)
{
    return c.isSpace() || c == u'(' || c == u'[' || c == u'{' || c == u'"' || c == u'\'' || c == u'\u2018' ||
           c == u'\u201C';
}

} // namespace

// Only the nearest slash is tried. In "see /ta" with the caret at 7 it is found at 4 and the query
// is "ta"; in "and/or" the slash follows a letter, so there is no command. Text after the caret is
// not looked at.
std::optional<SlashRun> slashRunAt(const QString& text, qsizetype caret)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    qsizetype slash = -1;
    for (qsizetype i = caret - 1; i >= 0; --i) {
        if (text[i] == u'\n')
            return std::nullopt;
        if (text[i] == u'/') {
            slash = i;
            break;
        }
    }
    if (slash < 0)
        return std::nullopt;
    if (slash > 0 && !opensAWord(text[slash - 1]))
        return std::nullopt;
    const QString query = text.mid(slash + 1, caret - slash - 1);
    if (query.size() > kMaxSlashQuery)
        return std::nullopt;
    if (std::any_of(query.begin(), query.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    return SlashRun{slash, query};
}

namespace SlashInsert {

const QList<PageBlockKind>& offerable()
{
    // Sorting puts the kinds in enumeration order, whatever the order of the word table; the
    // stable sort in matching relies on this for its last tie-break.
    static const QList<PageBlockKind> kinds = [] {
        QList<PageBlockKind> out;
        for (const KindWords& entry : wordTable())
            out.append(entry.kind);
        std::sort(out.begin(), out.end());
        return out;
    }();
    return kinds;
}

const QStringList& wordsOf(PageBlockKind kind)
{
    static const QHash<PageBlockKind, QStringList> byKind = [] {
        QHash<PageBlockKind, QStringList> out;
        for (const KindWords& entry : wordTable())
            out.insert(entry.kind, entry.words);
        return out;
    }();
    // A lasting empty list, so the returned reference is valid for unknown kinds too.
    static const QStringList none;
    const auto it = byKind.constFind(kind);
    return it == byKind.constEnd() ? none : *it;
}

int rank(PageBlockKind kind)
{
    const qsizetype i = commonOrder().indexOf(kind);
    return i < 0 ? int(commonOrder().size()) : int(i);
}

// The best level reached by any word counts, without adding up. For "chart", the chart kind gets
// 100 and chartLine 20, because "line chart" only contains it.
int score(PageBlockKind kind, const QString& query)
{
    const QStringList& words = wordsOf(kind);
    if (words.contains(query))
        return 100;
    if (std::any_of(words.begin(), words.end(), [&](const QString& w) { return w.startsWith(query); }))
        return 60;
    if (std::any_of(words.begin(), words.end(), [&](const QString& w) { return w.contains(query); }))
        return 20;
    return 0;
}

QList<PageBlockKind> matching(const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return commonOrder().first(kMaxResults);
    struct Scored {
        PageBlockKind kind;
        int score;
        int rank;
    };
    QList<Scored> scored;
    for (PageBlockKind kind : offerable()) {
        if (const int s = score(kind, q); s > 0)
            scored.append({kind, s, rank(kind)});
    }
    // Stable, so kinds that still tie keep enumeration order.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        // Score falls while rank rises. "bar" gives chart and progress 100 each, and chart comes
        // first with rank 14 against 16.
        return a.score != b.score ? a.score > b.score : a.rank < b.rank;
    });
    QList<PageBlockKind> out;
    for (qsizetype i = 0; i < scored.size() && i < kMaxResults; ++i)
        out.append(scored[i].kind);
    return out;
}

std::optional<PageBlockKind> best(const QString& query)
{
    const QList<PageBlockKind> kinds = matching(query);
    if (kinds.isEmpty())
        return std::nullopt;
    return kinds.first();
}

} // namespace SlashInsert

} // namespace tavrin::models
