/*
 * Writes tasks as one Markdown text, sorted by start. The first task supplies the YAML front
 * matter and the top heading; each later one gets a second-level heading and a line of metadata
 * instead. From there all tasks take the same path: first page, further pages, attached files,
 * closing rule. User text in the front matter passes through the YAML quoting, while headings,
 * descriptions and checklist items go out without it.
 */
#include "exchange/export_service.h"

#include "models/pages/block_page.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"

#include <QStringList>

namespace tavrin::exchange {

using data::TaskBlock;
using models::ChecklistItem;
namespace X = models::TaskBlockX;

namespace {

QString iso(const DateTime& t) { return t.toLocal().toIso8601(); }

QString displayTitle(const TaskBlock& b)
{
    // Trimmed before the test, so a title made of blanks becomes Untitled too.
    const QString t = b.title.trimmed();
    return t.isEmpty() ? QStringLiteral("Untitled") : t;
}

// The clamp bounds the repeat count and makes the narrowing to int harmless: -3 gives no star, 5
// gives five, 1000 gives 100.
QString stars(qint64 n) { return QString(QChar(0x2605)).repeated(int(std::clamp<qint64>(n, 0, 100))); }

bool isLineBreakOrControl(char16_t c) { return c < 0x20 || c == 0x7f || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Bare, YAML would read these as another type, an alias, a tag, a block or
// a flow collection, or drop their surrounding blanks.
bool needsQuotes(const QString& v)
{
    // The empty case has to come first: front and back need at least one character, both here and
    // in the test of the leading character below.
    if (v.isEmpty() || v.front().isSpace() || v.back().isSpace())
        return true;
    // These count anywhere in the value, the next set only at its start: a:b is quoted for the
    // first and *x for the second, while a*x stays bare.
    static const QString special = QStringLiteral(":#-[]{}\"',");
    static const QString leading = QStringLiteral("!&*|>%@`?.+<=~");
    for (const QChar c : v)
        if (special.contains(c) || isLineBreakOrControl(c.unicode()))
            return true;
    // A leading digit covers numbers, dates and times in one test, at the price of quoting plain
    // text such as 2025 plan.
    if (leading.contains(v.front()) || v.front().isDigit())
        return true;
    static const QStringList words{QStringLiteral("null"), QStringLiteral("true"), QStringLiteral("false"),
                                   QStringLiteral("yes"),  QStringLiteral("no"),   QStringLiteral("on"),
                                   QStringLiteral("off")};
    // Compared in lower case, so that Yes and NULL are caught as well as yes and null.
    return words.contains(v.toLower());
}

} // namespace

QString ExportService::_yaml(const QString& value)
{
    if (!needsQuotes(value))
        return value;
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // A backslash alone doesn't ask for quotes, since YAML takes it literally in a bare value;
        // within double quotes it starts an escape and has to be doubled.
        if (u == '\\')
            out += QStringLiteral("\\\\");
        else if (u == '"')
            out += QStringLiteral("\\\"");
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (isLineBreakOrControl(u))
            out += u < 0x100 ? QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString ExportService::_metadataLine(const TaskBlock& b)
{
    // Parts that don't apply are left out before joining, so separators stand only between parts
    // that are there. The state, or Not scheduled, comes first in either case, so the line is
    // never empty.
    QStringList parts;
    parts << QStringLiteral("**") +
                 (b.unscheduled ? QStringLiteral("Not scheduled") : _stateLabel(X::blockState(b))) +
                 QStringLiteral("**");
    if (!b.unscheduled)
        parts << _fmt(b.start) + QStringLiteral(" \u2013 ") + _fmt(b.end);
    if (b.rating)
        parts << stars(*b.rating);
    const auto priority = X::taskPriority(b);
    if (priority != models::TaskPriority::none)
        parts << QStringLiteral("Priority: ") + models::toName(priority);
    if (b.recurrenceId)
        parts << QStringLiteral("Recurring");
    const QStringList tags = X::tags(b);
    if (!tags.isEmpty())
        parts << QStringLiteral("Tags: ") + tags.join(QStringLiteral(", "));
    if (b.dueAt)
        parts << QStringLiteral("Due: ") + _fmt(*b.dueAt);
    for (const auto& p : X::properties(b))
        parts << p.name + QStringLiteral(": ") + p.value;
    return parts.join(QStringLiteral("  \u00b7  "));
}

QString ExportService::_writePage(const QString& description, const QList<ChecklistItem>& checklist)
{
    QString out;
    const QString body = description.trimmed();
    if (!body.isEmpty())
        out += body + QStringLiteral("\n\n");
    // One level of nesting is written: an item with a parent is set in by two blanks, however deep
    // that parent sits. The list's order is kept, so a child lands under its parent only if the
    // list already has it there.
    for (const auto& item : checklist)
        out += (item.parentId ? QStringLiteral("  ") : QString()) + QStringLiteral("- [") +
               (item.done ? QLatin1Char('x') : QLatin1Char(' ')) + QStringLiteral("] ") + item.text +
               QLatin1Char('\n');
    return out;
}

QString ExportService::buildMarkdown(const QList<TaskBlock>& tasks)
{
    QString out;
    bool first = true;
    for (const auto& b : byStart(tasks)) {
        // Decode first: a damaged column fails the export before any text of it is written.
        const auto checklist = X::checklist(b);
        const auto pages = models::decodeAdditionalPages(b.additionalPagesJson);
        const QStringList attachments = X::attachments(b);
        const auto properties = X::properties(b);
        const QString title = displayTitle(b);

        // Front matter is recognised only at the very start of a text, so just the first task can
        // have it, and nothing may be added to out ahead of this branch.
        if (first) {
            first = false;
            out += QStringLiteral("---\n");
            out += QStringLiteral("title: ") + _yaml(title) + QLatin1Char('\n');
            out += QStringLiteral("state: ") + models::toName(X::blockState(b)) + QLatin1Char('\n');
            // The start and end of an unscheduled task are not written, since a reader would take
            // them for a plan; the explicit false says why they are missing.
            if (b.unscheduled) {
                out += QStringLiteral("scheduled: false\n");
            } else {
                out += QStringLiteral("start: ") + iso(b.start) + QLatin1Char('\n');
                out += QStringLiteral("end: ") + iso(b.end) + QLatin1Char('\n');
            }
            if (b.rating)
                out += QStringLiteral("rating: ") + QString::number(*b.rating) + QLatin1Char('\n');
            const auto priority = X::taskPriority(b);
            if (priority != models::TaskPriority::none)
                out += QStringLiteral("priority: ") + models::toName(priority) + QLatin1Char('\n');
            if (b.recurrenceId)
                out += QStringLiteral("recurring: true\n");
            const QStringList tags = X::tags(b);
            if (!tags.isEmpty()) {
                // Each tag is quoted on its own before the join, or a comma inside a tag would
                // split it in two: the tags a,b and work give ["a,b", work].
                QStringList quoted;
                for (const auto& t : tags)
                    quoted << _yaml(t);
                out += QStringLiteral("tags: [") + quoted.join(QStringLiteral(", ")) + QStringLiteral("]\n");
            }
            if (b.dueAt)
                out += QStringLiteral("due: ") + iso(*b.dueAt) + QLatin1Char('\n');
            for (const auto& p : properties)
                out += _yaml(p.name) + QStringLiteral(": ") + _yaml(p.value) + QLatin1Char('\n');
            out += QStringLiteral("---\n\n# ") + title + QStringLiteral("\n\n");
        } else {
            out += QStringLiteral("## ") + title + QStringLiteral("\n\n") + _metadataLine(b) + QStringLiteral("\n\n");
        }

        out += _writePage(b.description, checklist);
        for (int i = 0; i < pages.size(); ++i) {
            // The task's own description and checklist, written above, are page 1, so the first
            // additional page at index 0 is headed Page 2.
            out += QStringLiteral("\n## Page ") + QString::number(i + 2) + QStringLiteral("\n\n");
            out += _writePage(pages[i].description, pages[i].checklist());
        }
        if (!attachments.isEmpty()) {
            out += QStringLiteral("\n## Files\n\n");
            for (const auto& path : attachments)
                out += QStringLiteral("- `") + path + QStringLiteral("`\n");
        }
        // The blank line before the rule is needed: three hyphens straight under a paragraph would
        // turn that paragraph into a heading. The last task gets the rule as well.
        out += QStringLiteral("\n---\n\n");
    }
    return out;
}

} // namespace tavrin::exchange
