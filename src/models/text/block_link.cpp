/*
 * Writes and finds link tokens in text, gathers the texts of a task that may hold them, and cuts
 * recognised phrases out of a capture line. For a task, linkTargetsOf first looks at the raw JSON
 * for signs of a token and decodes the pages through linkableTextsOf only when there are some. It
 * then runs parseAll over each text and keeps the first sighting of every id. stripCaptureSpans
 * stands apart from the links and works on one line and its offsets.
 */
#include "models/text/block_link.h"
#include "models/text/link_targets.h"

#include "data/tables.h"
#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "platform/base/errors.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tavrin::models {

namespace {

void appendIfAny(QStringList& out, const QString& text)
{
    if (!text.isEmpty())
        out.append(text);
}

// Recurses into the children after the block's own texts. This order decides the order of ids in
// linkTargetsOf, where the first sighting wins.
void collectBlockTexts(const PageBlock& block, QStringList& out)
{
    appendIfAny(out, block.title);
    appendIfAny(out, block.body);
    for (const QString& link : block.links)
        appendIfAny(out, link);
    for (const PageBlockCheck& check : block.checks)
        appendIfAny(out, check.text);
    for (const QStringList& row : block.cells) {
        for (const QString& cell : row)
            appendIfAny(out, cell);
    }
    for (const PageBlock& child : block.children)
        collectBlockTexts(child, out);
}

void collectPageTexts(const PageLayout& layout, QStringList& out)
{
    for (const PageBlock& block : layout.blocks)
        collectBlockTexts(block, out);
}

} // namespace

const QRegularExpression& BlockLink::pattern()
{
    // Compiled once and shared by later calls. The id needs at least one character, so "@[a]()" is
    // no token, and neither is "@[a](x y)" because of the space.
    static const QRegularExpression re(QStringLiteral(R"(@\[([^\]]*)\]\(([^)\s]+)\))"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QString BlockLink::token(const QString& title, const QString& id)
{
    QString clean;
    clean.reserve(title.size());
    // A "]" left in the title would end it early when the token is read back. "Fix [a] (b)"
    // becomes "Fix a b". The id is inserted unchanged, so callers must pass one without ")" or
    // white space if parseAll is to find it whole.
    for (const QChar c : title) {
        if (c != u'[' && c != u']' && c != u'(' && c != u')')
            clean.append(c);
    }
    clean = clean.trimmed();
    if (clean.isEmpty())
        clean = QStringLiteral("untitled");
    return QStringLiteral("@[") + clean + QStringLiteral("](") + id + QLatin1Char(')');
}

QList<BlockLink> BlockLink::parseAll(const QString& text)
{
    QList<BlockLink> links;
    QRegularExpressionMatchIterator it = pattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        links.append({m.captured(1), m.captured(2)});
    }
    return links;
}

QStringList linkableTextsOf(const data::TaskBlock& task)
{
    QStringList out;
    // Added even when empty, because linkTargetsOf counts on the description being at index 0 and
    // skips it there.
    out.append(task.description);
    collectPageTexts(PageLayout::decode(task.pageBlocksJson), out);
    QList<BlockPage> pages;
    try {
        pages = decodeAdditionalPages(task.additionalPagesJson);
    } catch (const FormatError&) {
        // Reading links must not fail on a damaged page list; the main page
        // still counts.
        return out;
    }
    for (const BlockPage& page : pages)
        collectPageTexts(PageLayout::decode(page.blocksJson), out);
    // A second pass, so the blocks of all additional pages come before the first page's notes.
    for (const BlockPage& page : pages)
        appendIfAny(out, page.description);
    return out;
}

namespace {

// A token's "@[" reaches a decoded JSON text either as written or through
// an escape: a page text without either holds no link and is not decoded.
bool jsonMayHoldLink(const std::optional<QString>& json)
{
    return json && (json->contains(QLatin1String("@[")) || json->contains(QLatin1String("\\u")));
}

} // namespace

QStringList linkTargetsOf(const data::TaskBlock& task)
{
    QStringList out;
    QSet<QString> seen;
    const auto take = [&](const QString& text) {
        // A cheap test that spares the regular expression on texts without a token opening.
        if (!text.contains(QLatin1String("@[")))
            return;
        for (const BlockLink& link : BlockLink::parseAll(text))
            if (!seen.contains(link.id)) {
                seen.insert(link.id);
                out.append(link.id);
            }
    };
    // In the order linkableTextsOf gives the texts, decoding only what may
    // hold a token: most tasks hold none.
    take(task.description);
    // A sign in either JSON text is enough to have both decoded.
    if (!jsonMayHoldLink(task.pageBlocksJson) && !jsonMayHoldLink(task.additionalPagesJson))
        return out;
    // The description was already taken above, so mid(1) leaves it out.
    for (const QString& text : linkableTextsOf(task).mid(1))
        take(text);
    return out;
}

QString stripCaptureSpans(const QString& line, const QList<CaptureSpan>& spans)
{
    // Without spans nothing was cut, so a trailing "at" belongs to the user's words and stays, as
    // do inner runs of white space.
    if (spans.isEmpty())
        return line.trimmed();
    // All spans are checked before any text is built, so the offsets below stay within the line.
    // An empty span, with start equal to end, is allowed.
    for (const CaptureSpan& span : spans) {
        if (span.start < 0 || span.end < span.start || span.end > line.size())
            throw InvalidArgument(QStringLiteral("capture span %1..%2 outside a line of %3")
                                      .arg(span.start)
                                      .arg(span.end)
                                      .arg(line.size()));
    }
    QList<CaptureSpan> sorted = spans;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CaptureSpan& a, const CaptureSpan& b) { return a.start < b.start; });
    QString out;
    out.reserve(line.size() + spans.size());
    qsizetype cursor = 0;
    for (const CaptureSpan& span : sorted) {
        // With spans 0..5 and 3..8 the second starts before the cursor at 5, so nothing is copied
        // again and the cursor moves on to 8.
        if (cursor < span.start)
            out += QStringView(line).mid(cursor, span.start - cursor);
        out += QLatin1Char(' ');
        // The maximum keeps a span nested in an earlier one from moving the cursor back: after
        // 0..8, a span 2..4 leaves it at 8.
        cursor = std::max(cursor, span.end);
    }
    out += QStringView(line).mid(cursor);
    // Drops the word that led up to a cut phrase: "call bob at 5pm" with span 12..15 leaves "call
    // bob at" and spaces, then "call bob". White space must come before the word, so one that
    // merely ends in "on" is kept.
    static const QRegularExpression connector(
        QStringLiteral(R"(\s+(on|at|from)\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    out.remove(connector);
    return out.simplified();
}

} // namespace tavrin::models
