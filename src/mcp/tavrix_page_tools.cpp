/*
 * Builds the MCP tools that read and edit a task's pages, the blocks on those pages, and its
 * attached files. A tool body loads the task named in its arguments, checks the remaining
 * arguments against that snapshot, and then either formats a text reply or hands a change to the
 * shared repository. Block and attachment edits go in as functions from the old list to the new
 * one, so they are not computed from the earlier snapshot. A bad argument is refused by throwing
 * RpcInvalidParams, before any write starts. Blocks can be described in more kinds than can be
 * created: one table of content kinds feeds both the argument parser and the published schema.
 */
#include "mcp/tavrix_page_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/tasks/task_block_x.h"
#include "platform/files/attachment_store.h"
#include "platform/text/number_text.h"
#include "state/repository/task_repository_pages.h"

#include <QStringList>
#include <QUuid>

#include <cmath>

namespace tavrin::mcp {

namespace {

using data::TaskBlock;
using models::PageBlock;
using models::PageBlockKind;
using models::QuestionType;
using Repo = std::shared_ptr<state::TaskRepository>;

// Caps how many table rows gridPreview prints, header row included, so one long table cannot swamp
// a reply. It limits rows only; a wide row is still printed in full.
constexpr int kPreviewRows = 10;

QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

// The last component, with "/" and "\" both taken as separators.
QString fileNameOf(const QString& path)
{
    // lastIndexOf gives -1 when a separator is absent, so the larger index is the last separator
    // of either sort. For "C:\a/b.txt" the indexes are 4 and 2, cut is 4, and the result is
    // "b.txt". With no separator cut is -1 and the whole string comes back.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// "page" within 1..N, 1 unless given; the refusal ends with suffix.
int pageIn(const TaskBlock& task, const Json& args, const QString& suffix = {})
{
    const qint64 page = optionalInt(args, "page").value_or(1);
    const int count = models::TaskBlockX::pageCount(task);
    // The range is tested while page is still 64-bit, and only then narrowed. Narrowing first
    // could turn a huge number such as 4294967297 into 1 and quietly pick the wrong page.
    if (page < 1 || page > count)
        throw RpcInvalidParams(pageRangeText(task.title, count) + suffix);
    return int(page);
}

// ---- pages ----

QString pageSummary(const TaskBlock& task, int page, const QList<models::BlockPage>& pages)
{
    // Page 1 is the task itself and has no entry in pages, so page 2 is pages[0]. The caller must
    // keep page at or below pages.size() + 1, or the index runs past the list.
    const bool main = page < 2;
    const QString notes = main ? task.description : pages[page - 2].description;
    const auto checklist = main ? models::TaskBlockX::checklist(task) : pages[page - 2].checklist();
    // Blocks are looked up by page number for page 1 too, unlike notes and checklist, which have a
    // separate source on the task.
    const auto blocks = models::TaskBlockX::pageBlocksFor(task, page);
    QStringList parts;
    // Notes made only of whitespace count as no notes, so such a page can still be reported as
    // "empty".
    if (!notes.trimmed().isEmpty())
        parts.append(QStringLiteral("notes"));
    if (!checklist.isEmpty())
        parts.append(plural(checklist.size(), QStringLiteral("checklist item")));
    if (!blocks.isEmpty())
        parts.append(plural(blocks.size(), QStringLiteral("block")));
    return parts.isEmpty() ? QStringLiteral("empty") : parts.join(QStringLiteral(", "));
}

// The repository pointer and the arguments are taken by value, as in the other coroutines here.
// The body resumes after co_await, when a reference to the caller's objects could already dangle.
Task<QString> listPages(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const auto pages = models::TaskBlockX::additionalPages(task);
    // The additional pages plus page 1. With two extra pages the count is 3, and the loop below
    // reads pages[0] and pages[1] for pages 2 and 3. Count and summaries come from the same loaded
    // task, so the indexes agree.
    const int count = int(pages.size()) + 1;
    QStringList out{quoted(task.title) + QStringLiteral(" has ") + plural(count, QStringLiteral("page")) +
                    QStringLiteral(":")};
    for (int page = 1; page <= count; ++page)
        out.append(QStringLiteral("  Page %1: ").arg(page) + pageSummary(task, page, pages));
    co_return lines(out);
}

Task<QString> addPage(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    // The page number in the reply is the one the repository returns from the write, not one
    // worked out from the task loaded above, which may be out of date by then.
    const int page = co_await repo->addPage(task.id);
    co_return QStringLiteral("Added page %1 to ").arg(page) + quoted(task.title) + QStringLiteral(".");
}

Task<QString> removePage(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const qint64 page = requiredInt(args, "page");
    const int count = models::TaskBlockX::pageCount(task);
    // This does not go through pageIn because page is required here and page 1 needs its own
    // refusal. Zero and negative numbers get that same message; the upper bound is checked next,
    // and both checks come before the cast to int.
    if (page < 2)
        throw RpcInvalidParams(QStringLiteral("Page 1 cannot be removed \u2014 it is the task itself."));
    if (page > count)
        throw RpcInvalidParams(pageRangeText(task.title, count));
    co_await repo->deletePage(task.id, int(page));
    co_return QStringLiteral("Removed page %1 from ").arg(page) + quoted(task.title) + QStringLiteral(".");
}

// ---- describing blocks ----

QString items(qsizetype n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

// Several block kinds keep a single target, such as a button's link or a file's path, as the first
// entry of links. This returns that entry, or the given placeholder when the list is empty.
QString firstLineOr(const PageBlock& b, const QString& none)
{
    return b.links.isEmpty() ? none : b.links.first();
}

QString withTitle(const QString& head, const PageBlock& b)
{
    return b.title.isEmpty() ? head : head + QStringLiteral(" (") + b.title + QStringLiteral(")");
}

// Shared by the chart kinds, progress and stats, which all keep their data in bars. The kind's
// label opens the line to tell them apart, and a block linked to a table also names its source id,
// so a reader knows where the data comes from.
QString chartSummary(const PageBlock& b)
{
    QString out = models::PageBlockKindX::label(b.kind) + QLatin1Char(' ') + quoted(b.title);
    if (b.isLinked())
        out += QStringLiteral(" (linked to table ") + b.sourceId + QStringLiteral(")");
    out += QStringLiteral(": ");
    // A linked chart with no bars still shows its link before "(no data yet)", because the link
    // text has already been added.
    if (b.bars.isEmpty())
        return out + QStringLiteral("(no data yet)");
    QStringList bars;
    for (const auto& bar : b.bars)
        bars.append(bar.label + QLatin1Char('=') + formatShortest(bar.value));
    return out + bars.join(QStringLiteral(", "));
}

// Squeezes a table into one line: cells are joined with " | " and rows with " / ". Rows [A, B] and
// [1, 2] become "A | B / 1 | 2".
QString gridPreview(const PageBlock& b)
{
    const QList<QStringList> cells = b.normalizedCells();
    if (cells.isEmpty())
        return QStringLiteral("(empty)");
    QStringList rows;
    for (qsizetype i = 0; i < cells.size() && i < kPreviewRows; ++i)
        rows.append(cells[i].join(QStringLiteral(" | ")));
    QString out = rows.join(QStringLiteral(" / "));
    // Exactly 10 rows print with no suffix. With 12 rows the first 10 are shown, followed by "and
    // 2 more row(s)".
    if (cells.size() > kPreviewRows)
        out += QStringLiteral(" \u2026 and %1 more row(s)").arg(cells.size() - kPreviewRows);
    return out;
}

// Gives the wording shown to a reader, which differs from the names that optionalQuestionType
// accepts. For instance, choice reads as "Pick one".
QString questionTypeLabel(QuestionType type)
{
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added question type. The empty string after the switch is for a value that matches no case.
    switch (type) {
    case QuestionType::text: return QStringLiteral("Short answer");
    case QuestionType::longText: return QStringLiteral("Long answer");
    case QuestionType::number: return QStringLiteral("Number");
    case QuestionType::date: return QStringLiteral("Date");
    case QuestionType::choice: return QStringLiteral("Pick one");
    case QuestionType::checkboxes: return QStringLiteral("Pick any");
    case QuestionType::yesNo: return QStringLiteral("Yes or no");
    }
    return {};
}

QString questionAnswer(const PageBlock& b)
{
    const QString answer = b.body.trimmed();
    // A checkboxes question keeps its answer as ticks in checks, so body is ignored for it and
    // this test must come before the one on body. The other types keep their answer in body.
    if (b.question == QuestionType::checkboxes) {
        QStringList ticked;
        for (const auto& c : b.checks)
            if (c.done)
                ticked.append(c.text);
        const QString joined = ticked.join(QStringLiteral(", "));
        return joined.isEmpty() ? QStringLiteral(" \u2014 unanswered") : QStringLiteral(" \u2014 checked: ") + joined;
    }
    if (!answer.isEmpty())
        return QStringLiteral(" \u2014 answer: ") + answer;
    // An unanswered choice question also lists its options, taken from links, so a reader can see
    // what may be picked. Once answered, only the answer is shown.
    if (b.question == QuestionType::choice)
        return QStringLiteral(" \u2014 unanswered (options: ") + b.links.join(QStringLiteral(", ")) + QStringLiteral(")");
    return QStringLiteral(" \u2014 unanswered");
}

// Turns one block into a single summary without its id or its children; describeBlock adds both.
// Which fields carry the content depends on the kind: body for prose, links for lists and single
// targets, checks for steps, bars for charts and cells for tables.
QString blockSummary(const PageBlock& b)
{
    const QString dash = QStringLiteral(" \u2014 ");
    // Each case returns and there is no default, so a new PageBlockKind needs its own case here;
    // otherwise it falls out of the switch and is described by an empty string.
    switch (b.kind) {
    case PageBlockKind::heading:
        return QStringLiteral("Heading: ") + quoted(b.title) + (b.body.trimmed().isEmpty() ? QString() : dash + b.body.trimmed());
    case PageBlockKind::subtitle: return QStringLiteral("Subtitle: ") + quoted(b.title);
    case PageBlockKind::text: return QStringLiteral("Text: ") + b.body.trimmed();
    case PageBlockKind::checklist: {
        if (b.checks.isEmpty())
            return QStringLiteral("Checklist (empty)");
        QStringList checks;
        qsizetype ticked = 0;
        for (const auto& c : b.checks) {
            ticked += c.done ? 1 : 0;
            checks.append((c.done ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + c.text);
        }
        // Only the two numbers go through arg; the steps are appended afterwards. Text typed by a
        // user may contain something like "%1", which a later arg call would replace. One ticked
        // step out of three reads "Checklist (1/3): [x] a; [ ] b; [ ] c".
        return QStringLiteral("Checklist (%1/%2): ").arg(ticked).arg(b.checks.size()) + checks.join(QStringLiteral("; "));
    }
    case PageBlockKind::links: return QStringLiteral("Links: ") + b.links.join(QStringLiteral(", "));
    case PageBlockKind::bullets: return QStringLiteral("Bullets: ") + b.links.join(QStringLiteral("; "));
    case PageBlockKind::numbered: return QStringLiteral("Numbered list: ") + b.links.join(QStringLiteral("; "));
    case PageBlockKind::code: return withTitle(QStringLiteral("Code"), b) + QStringLiteral(": ") + b.body;
    case PageBlockKind::table:
        // Columns come first, then rows, so a grid of 3 columns and 5 rows reads "Table 3x5". The
        // preview after it may show fewer rows than this count.
        return QStringLiteral("Table %1x%2").arg(b.columnCount()).arg(b.rowCount()) +
            (b.totals ? QStringLiteral(" with totals") : QString()) + QStringLiteral(": ") + gridPreview(b);
    case PageBlockKind::chart:
    case PageBlockKind::chartLine:
    case PageBlockKind::chartPie:
    case PageBlockKind::progress:
    case PageBlockKind::stats: return chartSummary(b);
    case PageBlockKind::callout: return QStringLiteral("Callout: ") + b.body;
    case PageBlockKind::quote: return QStringLiteral("Quote: ") + b.body;
    case PageBlockKind::divider: return QStringLiteral("Divider");
    case PageBlockKind::spacer: return QStringLiteral("Space (") + roundedText(b.space) + QStringLiteral("px)");
    case PageBlockKind::image:
        if (b.image.path.trimmed().isEmpty())
            return QStringLiteral("Image: (no picture yet)");
        return QStringLiteral("Image: ") + b.image.path + (b.title.isEmpty() ? QString() : dash + quoted(b.title));
    case PageBlockKind::question:
        return QStringLiteral("Question (") + questionTypeLabel(b.question) + QStringLiteral("): ") + quoted(b.title) +
            questionAnswer(b);
    case PageBlockKind::signature:
        return QStringLiteral("Signature line: ") + (b.title.isEmpty() ? QStringLiteral("(unnamed)") : b.title);
    case PageBlockKind::signatureDrawn: return QStringLiteral("Signed on screen (ink)");
    case PageBlockKind::tableOfContents: return QStringLiteral("Contents list (the page headings)");
    case PageBlockKind::pageTitle: return QStringLiteral("[This task's title]");
    case PageBlockKind::pageNotes: return QStringLiteral("[This page's notes]");
    case PageBlockKind::pageChecklist: return QStringLiteral("[This page's checklist]");
    case PageBlockKind::pageCanvas: return QStringLiteral("[This page's canvas]");
    case PageBlockKind::pageBoard: return QStringLiteral("[This task's board]");
    case PageBlockKind::pageVoice: return QStringLiteral("[This task's voice note]");
    case PageBlockKind::pageAttachments: return QStringLiteral("[This task's attached files]");
    case PageBlockKind::frame:
        // Groups and toggles report only how many direct children they hold. The children
        // themselves follow as deeper lines written by describeBlock.
        return QStringLiteral("Group (") + (b.frame.isRow() ? QStringLiteral("row") : QStringLiteral("column")) +
            QStringLiteral(", ") + items(b.children.size()) + QStringLiteral(")");
    case PageBlockKind::toggle:
        return QStringLiteral("Toggle ") + quoted(b.title) + QStringLiteral(" (") +
            (b.expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed")) + QStringLiteral(", ") +
            items(b.children.size()) + QStringLiteral(")");
    case PageBlockKind::button:
        return QStringLiteral("Button ") + quoted(b.title) + QStringLiteral(" \u2192 ") +
            firstLineOr(b, QStringLiteral("(no link yet)"));
    case PageBlockKind::gallery: return QStringLiteral("Gallery: ") + plural(b.links.size(), QStringLiteral("picture"));
    case PageBlockKind::file:
        return withTitle(QStringLiteral("File"), b) + QStringLiteral(": ") + firstLineOr(b, QStringLiteral("(none chosen yet)"));
    case PageBlockKind::voiceClip:
        return withTitle(QStringLiteral("Recording"), b) + QStringLiteral(": ") +
            firstLineOr(b, QStringLiteral("(none recorded yet)"));
    // Names only the id of the block being mirrored; the mirrored content is not expanded here.
    case PageBlockKind::synced:
        return QStringLiteral("Synced block showing ") +
            (b.sourceId.isEmpty() ? QStringLiteral("(nothing chosen yet)") : QLatin1Char('[') + b.sourceId + QLatin1Char(']'));
    case PageBlockKind::embed: return QStringLiteral("Embed: ") + firstLineOr(b, QStringLiteral("(no link yet)"));
    case PageBlockKind::equation:
        return QStringLiteral("Equation (TeX)") + (b.title.isEmpty() ? QString() : QLatin1Char(' ') + quoted(b.title)) +
            QStringLiteral(": ") + b.body;
    case PageBlockKind::profile:
        return QStringLiteral("Profile: ") + quoted(b.title) + (b.body.trimmed().isEmpty() ? QString() : dash + b.body.trimmed());
    case PageBlockKind::countdown: {
        // An empty first link is treated the same as no link: neither counts as a chosen date.
        const QString to = b.links.isEmpty() || b.links.first().isEmpty() ? QStringLiteral("(no date yet)")
                                                                           : QStringLiteral(" to ") + b.links.first();
        return QStringLiteral("Countdown") + (b.title.isEmpty() ? QString() : QLatin1Char(' ') + quoted(b.title)) + to;
    }
    }
    return {};
}

// Writes the block and then its children, depth first, so a child directly follows its parent. The
// id in brackets is what remove_page_block takes as blockId, so nested blocks must be listed with
// theirs as well.
void describeBlock(const PageBlock& b, int depth, QStringList& out)
{
    // Indentation is two spaces per level, starting at one level: depth 0 gives 2 spaces, depth 1
    // gives 4 and depth 2 gives 6. That keeps top-level blocks set in below the heading line.
    out.append(QString(2 * (depth + 1), QLatin1Char(' ')) + QLatin1Char('[') + b.id + QStringLiteral("] ") +
               blockSummary(b));
    for (const auto& child : b.children)
        describeBlock(child, depth + 1, out);
}

Task<QString> getPageBlocks(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const int page = pageIn(task, args);
    const auto blocks = models::TaskBlockX::pageBlocksFor(task, page);
    const QString where = QStringLiteral("Page %1 of ").arg(page) + quoted(task.title);
    // A page with no blocks is a normal answer, not a refusal. It can still hold notes or a
    // checklist, which list_pages reports and this tool does not.
    if (blocks.isEmpty())
        co_return where + QStringLiteral(" has no summoned blocks.");
    QStringList out{where + QStringLiteral(":")};
    for (const auto& b : blocks)
        describeBlock(b, 0, out);
    co_return lines(out);
}

// ---- building a block ----

struct ContentKind {
    // The exact spelling a client sends as "kind". It points at a string literal, so the pointer
    // stays valid for the life of the program.
    const char* name;
    PageBlockKind kind;
};

// The single list of kinds a client may create. The parser, its refusal text and the schema's enum
// all read it, so an entry added here is accepted and advertised together. Kinds left out, such as
// stats, frame, toggle and embed, can be described by blockSummary but not built by
// add_page_block.
const QList<ContentKind>& contentKinds()
{
    // Built on the first call and shared afterwards, so returning a reference to it is sound.
    static const QList<ContentKind> kinds = {
        {"heading", PageBlockKind::heading},     {"subtitle", PageBlockKind::subtitle},
        {"text", PageBlockKind::text},           {"checklist", PageBlockKind::checklist},
        {"links", PageBlockKind::links},         {"bullets", PageBlockKind::bullets},
        {"numbered", PageBlockKind::numbered},   {"code", PageBlockKind::code},
        {"table", PageBlockKind::table},         {"chart", PageBlockKind::chart},
        {"chartLine", PageBlockKind::chartLine}, {"chartPie", PageBlockKind::chartPie},
        {"progress", PageBlockKind::progress},   {"callout", PageBlockKind::callout},
        {"quote", PageBlockKind::quote},         {"divider", PageBlockKind::divider},
        {"spacer", PageBlockKind::spacer},       {"image", PageBlockKind::image},
        {"question", PageBlockKind::question},   {"signature", PageBlockKind::signature},
    };
    return kinds;
}

// Keeps the table's order, which is therefore the order shown in both the schema and the refusal.
QStringList contentKindNames()
{
    QStringList names;
    for (const auto& k : contentKinds())
        names.append(QString::fromUtf8(k.name));
    return names;
}

// Matches the whole name and respects case, so "chartLine" is found while "chartline" is refused.
// The refusal lists the accepted names, which lets a client correct itself without fetching the
// schema again.
PageBlockKind requiredContentKind(const Json& args)
{
    const QString name = requiredString(args, "kind");
    for (const auto& k : contentKinds()) {
        if (name == QLatin1String(k.name))
            return k.kind;
    }
    throw RpcInvalidParams(quoted(QStringLiteral("kind")) + QStringLiteral(" must be one of: ") +
                           contentKindNames().join(QStringLiteral(", ")));
}

// Returns null both when the key is absent and when it holds an explicit JSON null, so callers
// treat either as "not given". Another value that is not an array is refused with the caller's
// wording. The result is borrowed, and callers use it only while args is alive.
const Json* listAt(const Json& args, std::string_view key, const QString& refusal)
{
    const Json* value = json::member(args, key);
    if (!value || value->is_null())
        return nullptr;
    if (!value->is_array())
        throw RpcInvalidParams(refusal);
    return value;
}

// A missing list gives an empty one, but one bad entry refuses the whole call rather than being
// skipped. Errors name the entry by its zero-based index, as in checks[0].
QList<models::PageBlockCheck> optionalChecks(const Json& args)
{
    QList<models::PageBlockCheck> out;
    const Json* list = listAt(args, "checks", quoted(QStringLiteral("checks")) + QStringLiteral(" must be an array of {text, done}"));
    if (!list)
        return out;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& entry = (*list)[i];
        if (!entry.is_object())
            throw RpcInvalidParams(QStringLiteral("checks[%1] must be an object").arg(i));
        const auto text = json::stringAt(entry, "text");
        if (!text || text->trimmed().isEmpty())
            throw RpcInvalidParams(QStringLiteral("checks[%1] needs a non-empty ").arg(i) + quoted(QStringLiteral("text")));
        const Json* done = json::member(entry, "done");
        // The text is stored trimmed. Anything but a JSON true leaves the step unticked, without
        // an error: {"text": " Pack ", "done": "yes"} becomes "Pack", not done.
        out.append(models::PageBlockCheck{text->trimmed(), done && done->is_boolean() && done->get<bool>()});
    }
    return out;
}

// Rows are kept at the length they were sent, with no padding here; gridPreview reads the table
// through normalizedCells instead of the raw cells.
QList<QStringList> optionalGrid(const Json& args)
{
    QList<QStringList> out;
    const Json* rows = listAt(args, "cells", quoted(QStringLiteral("cells")) + QStringLiteral(" must be an array of rows"));
    if (!rows)
        return out;
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const Json& row = (*rows)[i];
        if (!row.is_array())
            throw RpcInvalidParams(QStringLiteral("cells[%1] must be an array of cells").arg(i));
        QStringList cells;
        // Clients often send bare numbers or leave gaps, so cells are not limited to strings. A
        // null becomes an empty cell, a string is taken as it is, and any other value is stored as
        // its JSON text.
        for (const Json& cell : row)
            cells.append(cell.is_null() ? QString() : cell.is_string() ? json::toQString(cell) : json::writeQ(cell));
        out.append(cells);
    }
    return out;
}

// Stricter than the grid, because the value must be a number to be drawn: {"label": "Mon",
// "value": "5"} is refused, not converted. The label must be a string but may be empty.
QList<models::PageBlockBar> optionalBars(const Json& args)
{
    QList<models::PageBlockBar> out;
    const Json* list = listAt(args, "bars", quoted(QStringLiteral("bars")) + QStringLiteral(" must be an array of {label, value}"));
    if (!list)
        return out;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& entry = (*list)[i];
        if (!entry.is_object())
            throw RpcInvalidParams(QStringLiteral("bars[%1] must be an object").arg(i));
        const Json* label = json::member(entry, "label");
        const Json* value = json::member(entry, "value");
        if (!label || !label->is_string() || !value || !value->is_number())
            throw RpcInvalidParams(QStringLiteral("bars[%1] needs a ").arg(i) + quoted(QStringLiteral("label")) +
                                   QStringLiteral(" string and a numeric ") + quoted(QStringLiteral("value")));
        out.append(models::PageBlockBar{json::toQString(*label), value->get<double>()});
    }
    return out;
}

// An absent type means a short answer, while an unknown name is refused. The types in the loop,
// the names in the refusal and the enum in blockSchema are three separate lists that have to
// change together.
QuestionType optionalQuestionType(const Json& args)
{
    const auto name = optionalString(args, "questionType");
    if (!name)
        return QuestionType::text;
    for (QuestionType t : {QuestionType::text, QuestionType::longText, QuestionType::number, QuestionType::date,
                           QuestionType::choice, QuestionType::checkboxes, QuestionType::yesNo}) {
        if (models::toName(t) == *name)
            return t;
    }
    throw RpcInvalidParams(quoted(QStringLiteral("questionType")) +
                           QStringLiteral(" must be one of: text, longText, number, date, choice, checkboxes, yesNo"));
}

// Reads the full set of fields whatever the kind is, so a heading sent with bars keeps them, and
// malformed bars refuse the call even for a heading. It writes nothing, which means a throw part
// way through leaves the task untouched.
PageBlock buildContentBlock(const Json& args)
{
    PageBlock b;
    // The id is made here, before the write, so that addPageBlock can quote it in its reply and
    // the client can remove the block later without reading the page again.
    b.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    b.kind = requiredContentKind(args);
    b.title = optionalString(args, "title").value_or(QString());
    b.body = optionalString(args, "body").value_or(QString());
    b.links = optionalStringList(args, "links").value_or(QStringList());
    b.checks = optionalChecks(args);
    b.cells = optionalGrid(args);
    b.bars = optionalBars(args);
    if (const auto path = optionalString(args, "imagePath"))
        b.image.path = *path;
    const double space = optionalDouble(args, "space").value_or(PageBlock::kDefaultSpace);
    // A space that no page could lay out falls back to the default.
    b.space = std::isfinite(space) ? space : PageBlock::kDefaultSpace;
    b.question = optionalQuestionType(args);
    b.totals = optionalBool(args, "totals").value_or(false);
    return b;
}

Task<QString> addPageBlock(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const int page = pageIn(task, args, QStringLiteral(" Use add_page first."));
    const PageBlock block = buildContentBlock(args);
    // Appended to the page as stored when the write runs.
    const auto written = co_await repo->editPageBlocks(task.id, page, [block](const QList<PageBlock>& blocks) {
        QList<PageBlock> out = blocks;
        out.append(block);
        return out;
    });
    if (!written) {
        // The task or the page went away meanwhile.
        const auto now = co_await repo->database()->getBlock(task.id);
        // The task is read again to choose the right refusal. If it is absent or in the trash the
        // message says there is no such task; otherwise the page is at fault, and the current
        // title and page count are reported in place of the stale ones.
        if (!now || now->deleted)
            throw RpcInvalidParams(QStringLiteral("No task with id ") + quoted(task.id) +
                                   QStringLiteral(". Use list_tasks or search_tasks to find one."));
        throw RpcInvalidParams(pageRangeText(now->title, models::TaskBlockX::pageCount(*now)) +
                               QStringLiteral(" Use add_page first."));
    }
    co_return QStringLiteral("Added a ") + models::PageBlockKindX::label(block.kind).toLower() +
        QStringLiteral(" block to page %1 of ").arg(page) + quoted(task.title) + QStringLiteral(" [") + block.id +
        QStringLiteral("].");
}

// Looks through nested blocks as well as the top level of the list, since get_page_blocks hands
// out ids for both.
bool holds(const QList<PageBlock>& blocks, const QString& id)
{
    for (const auto& top : blocks)
        for (const auto& b : top.descendants())
            if (b.id == id)
                return true;
    return false;
}

Task<QString> removePageBlock(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const qint64 page = optionalInt(args, "page").value_or(1);
    const QString blockId = requiredString(args, "blockId");
    // Fits the 64-bit number into an int without making a wrong page look valid: 0 and count + 1
    // both stay outside the real range. On a task with 3 pages, 5000000000 becomes 4, not some
    // wrapped number. The messages still print the number as the client sent it.
    const int pageNumber = int(std::clamp<qint64>(page, 0, models::TaskBlockX::pageCount(task) + 1));
    // Checked before the write so that an unknown id is refused with a hint, where the edit alone
    // would simply find nothing to take out.
    if (!holds(models::TaskBlockX::pageBlocksFor(task, pageNumber), blockId))
        throw RpcInvalidParams(QStringLiteral("No block with id ") + quoted(blockId) +
                               QStringLiteral(" on page %1. Use get_page_blocks to find one.").arg(page));
    co_await repo->editPageBlocks(task.id, pageNumber, [blockId](const QList<PageBlock>& blocks) {
        QList<PageBlock> out;
        // A top-level match is left out along with whatever it contains. The other top-level
        // blocks are kept in order, each passed through removeDescendant in case the id sits
        // somewhere inside.
        for (const auto& top : blocks)
            if (top.id != blockId)
                out.append(top.removeDescendant(blockId));
        return out;
    });
    co_return QStringLiteral("Removed the block from page %1 of ").arg(page) + quoted(task.title) + QStringLiteral(".");
}

// ---- attachments ----

Task<QString> getAttachments(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const QStringList paths = models::TaskBlockX::attachments(task);
    if (paths.isEmpty())
        co_return QStringLiteral("No files attached to ") + quoted(task.title) + QStringLiteral(".");
    QStringList out{QStringLiteral("Files on ") + quoted(task.title) + QStringLiteral(":")};
    // A file that has gone from disk is still listed, marked "missing", because its record remains
    // and can be removed. The full path in brackets is the exact text remove_attachment expects;
    // the bare name in front is only for reading.
    for (const QString& path : paths)
        out.append(QStringLiteral("  ") + fileNameOf(path) + QStringLiteral(" \u2014 ") +
                   (AttachmentStore::exists(path) ? QStringLiteral("found") : QStringLiteral("missing")) +
                   QStringLiteral("  [") + path + QStringLiteral("]"));
    co_return lines(out);
}

Task<QString> addAttachment(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const QString path = requiredString(args, "path");
    // Tested before anything is stored, so a mistyped path is refused and neither a copy nor a
    // record is made.
    if (!AttachmentStore::exists(path))
        throw RpcInvalidParams(QStringLiteral("No file at ") + quoted(path) + QStringLiteral("."));
    // The file has to be kept first, because the record must hold the path that keep returns and
    // not the one the client gave. The reply also uses the stored path, so it names the file as
    // the task now knows it.
    const QString stored = co_await AttachmentStore::keep(path, task.id);
    co_await repo->editAttachments(task.id, [stored](const QStringList& paths) { return paths + QStringList{stored}; });
    co_return QStringLiteral("Attached ") + fileNameOf(stored) + QStringLiteral(" to ") + quoted(task.title) +
        QStringLiteral(".");
}

Task<QString> removeAttachment(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const QString path = requiredString(args, "path");
    // The path must equal a stored one character for character; neither a bare file name nor the
    // path originally given to add_attachment will do unless it matches the stored text.
    if (!models::TaskBlockX::attachments(task).contains(path))
        throw RpcInvalidParams(quoted(task.title) + QStringLiteral(" has no attachment at ") + quoted(path) +
                               QStringLiteral(". Use get_attachments to find one."));
    co_await repo->editAttachments(task.id, [path](const QStringList& paths) {
        QStringList out = paths;
        // Takes out just the first equal entry, so if the same path is recorded twice, one record
        // remains. Only the list changes; nothing here touches the file.
        out.removeOne(path);
        return out;
    });
    co_return QStringLiteral("Removed ") + fileNameOf(path) + QStringLiteral(" from ") + quoted(task.title) +
        QStringLiteral(".");
}

Json pageProperty(const char* description)
{
    return schemaProperty("integer", QString::fromUtf8(description));
}

// Describes the arguments that buildContentBlock reads, plus id and page. Only id and kind are
// required, since the other fields matter for some kinds and not for others. A field added to the
// builder needs an entry here too, or clients will not learn of it.
Json blockSchema()
{
    // Requires only text, in line with optionalChecks, which reads a missing done as not ticked.
    // The bar schema below requires both of its fields, as optionalBars does.
    const Json check = inputSchema({{"text", schemaProperty("string", QStringLiteral("What the step or option says."))},
                                    {"done", schemaProperty("boolean", QStringLiteral("Whether it is ticked."))}},
                                   {"text"});
    const Json bar = inputSchema({{"label", Json{{"type", "string"}}}, {"value", Json{{"type", "number"}}}},
                                 {"label", "value"});
    return inputSchema(
        {{"id", idProperty()},
         {"page", pageProperty("Which page (1-based). Defaults to 1.")},
         {"kind", schemaEnum(contentKindNames(),
                             QStringLiteral("heading/subtitle: a title, with a paragraph under a heading. text: a "
                                            "plain paragraph. checklist: its own list of steps. links/bullets/"
                                            "numbered: lines of text. code: a monospaced block. table: a grid. "
                                            "chart/chartLine/chartPie/progress: label-value bars, drawn as bars, a "
                                            "line, a pie, or percent-of-target. callout: a boxed aside. quote: a "
                                            "pulled quote. divider: a plain rule, no content. spacer: empty space. "
                                            "image: a picture from a local file. question: something to answer on "
                                            "the page. signature: a blank line to sign."))},
         {"title", schemaProperty("string", QStringLiteral("heading/subtitle text, code's language, a table/chart's "
                                                           "caption, an image's caption, a question's prompt, or who "
                                                           "a signature line is for."))},
         {"body", schemaProperty("string", QStringLiteral("heading's paragraph, plain text, code's source, a "
                                                          "callout/quote's text, or a question's answer (for a short "
                                                          "answer, long answer, number, date, or yes/no question)."))},
         {"links", schemaProperty("array", QStringLiteral("The lines for links/bullets/numbered, or the option list "
                                                          "for a \"pick one\" question."),
                                  Json{{"type", "string"}})},
         {"checks", schemaProperty("array", QStringLiteral("Steps for a checklist block, or the options (with any "
                                                           "already checked) for a \"pick any\" question."),
                                   check)},
         {"cells", schemaProperty("array", QStringLiteral("A table's grid, row-major \u2014 the first row reads as "
                                                          "the header."),
                                  Json{{"type", "array"}, {"items", Json{{"type", "string"}}}})},
         {"totals", schemaProperty("boolean", QStringLiteral("Show a totals row under a table's columns."))},
         {"bars", schemaProperty("array", QStringLiteral("The label/value pairs a chart, line chart, pie chart or "
                                                         "progress block draws."),
                                 bar)},
         {"imagePath", schemaProperty("string", QStringLiteral("Local file path for an image block's picture."))},
         {"space", schemaProperty("number", QStringLiteral("How much empty space a spacer block leaves, in pixels."))},
         {"questionType", schemaEnum({QStringLiteral("text"), QStringLiteral("longText"), QStringLiteral("number"),
                                      QStringLiteral("date"), QStringLiteral("choice"), QStringLiteral("checkboxes"),
                                      QStringLiteral("yesNo")},
                                     QStringLiteral("What kind of answer a question block takes. Defaults to a short "
                                                    "answer."))}},
        {"id", "kind"});
}

} // namespace

// Pairs each tool name with its description, argument schema and coroutine. The descriptions are
// read by the client and steer the order of calls, for example get_page_blocks before
// remove_page_block, so they should stay true to what the bodies do.
std::vector<McpTool> buildTavrixPageTools(std::shared_ptr<state::TaskRepository> repo)
{
    // Captures repo by reference, which is fine because the helper is called only while this
    // function runs. Each call passes the pointer to toolOf, so the tools all work on the same
    // repository.
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    // Shared by the three tools that need nothing but a task id. It is passed by value each time,
    // so the move inside the helper uses up a copy and leaves this one intact.
    const Json idOnly = inputSchema({{"id", idProperty()}}, {"id"});
    std::vector<McpTool> tools;
    tools.push_back(tool("list_pages",
                         "List a task's pages \u2014 every task has at least page 1; the '+' in the app adds more for "
                         "a document too long for one. Reports what each page holds: notes, a checklist, and how many "
                         "summoned blocks. Call before get_page_blocks to pick which page to read in full.",
                         idOnly, &listPages));
    tools.push_back(tool("add_page",
                         "Add a blank page to a task, the same as the '+' in the app. Use for a document too long for "
                         "one page \u2014 a multi-day itinerary, a long report.",
                         idOnly, &addPage));
    // Page is listed as required here, unlike in the block tools, where it defaults to 1. A
    // default would make no sense for a removal that refuses page 1.
    tools.push_back(tool("remove_page",
                         "Remove page 2 or later from a task, along with everything on it. Page 1 cannot be removed "
                         "\u2014 it is the task itself, not an entry in this list.",
                         inputSchema({{"id", idProperty()}, {"page", pageProperty("Which page to remove (2 or higher).")}},
                                     {"id", "page"}),
                         &removePage));
    tools.push_back(tool("get_page_blocks",
                         "Read the summoned blocks on one of a task's pages \u2014 tables, charts, callouts, quotes, "
                         "code, and everything else beyond notes and the checklist \u2014 without a screenshot. Call "
                         "before add_page_block or remove_page_block so you know what is there and what ids to use.",
                         inputSchema({{"id", idProperty()},
                                      {"page", pageProperty("Which page (1-based). Defaults to 1. See list_pages for "
                                                            "how many exist.")}},
                                     {"id"}),
                         &getPageBlocks));
    tools.push_back(tool("add_page_block",
                         "Add a block to one of a task's pages: a table, a bar/line/pie chart, a progress list, a "
                         "callout, a quote, code, a checklist of its own, a question to answer, a signature line, and "
                         "the rest of the block palette. New blocks are appended at the end, top-level (not inside "
                         "any group). Call get_page_blocks first to see what is already there.",
                         blockSchema(), &addPageBlock));
    tools.push_back(tool("remove_page_block",
                         "Remove one block from a task's page. Use get_page_blocks first to find its id.",
                         inputSchema({{"id", idProperty()},
                                      {"page", pageProperty("Which page (1-based). Defaults to 1.")},
                                      {"blockId", schemaProperty("string", QStringLiteral("The block id, from "
                                                                                          "get_page_blocks."))}},
                                     {"id", "blockId"}),
                         &removePageBlock));
    tools.push_back(tool("get_attachments",
                         "List the files attached to a task, and whether each one can still be found on disk.", idOnly,
                         &getAttachments));
    tools.push_back(tool("add_attachment",
                         "Attach a local file to a task. The file is copied into Tavrin's own storage, the same as "
                         "picking it in the app, so the task keeps its own copy rather than a pointer to somewhere it "
                         "could later be moved out from under it. Give an absolute path to a file this machine can "
                         "read.",
                         inputSchema({{"id", idProperty()},
                                      {"path", schemaProperty("string", QStringLiteral("Absolute path to the file on "
                                                                                       "disk."))}},
                                     {"id", "path"}),
                         &addAttachment));
    tools.push_back(tool("remove_attachment",
                         "Detach a file from a task \u2014 only the record; the file itself is left where it is. Use "
                         "get_attachments first to get the exact stored path.",
                         inputSchema({{"id", idProperty()},
                                      {"path", schemaProperty("string", QStringLiteral("The stored path, from "
                                                                                       "get_attachments."))}},
                                     {"id", "path"}),
                         &removeAttachment));
    return tools;
}

} // namespace tavrin::mcp
