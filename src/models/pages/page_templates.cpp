/*
 * Builds the ready-made pages from a few small block makers. Each template holds a build function
 * that makes its blocks anew on every call, drawing ids from the caller's nextId, so a template
 * can be used repeatedly without sharing ids between pages. The functions capture nothing, and the
 * template list itself is built once.
 */
#include "models/pages/page_templates.h"

namespace tavrin::models {

namespace {

PageBlock block(const IdSource& nextId, PageBlockKind kind, const QString& title = {})
{
    PageBlock out;
    out.id = nextId();
    out.kind = kind;
    out.title = title;
    return out;
}

// Bullet items live in links, so each empty string added here is one blank item.
PageBlock bullets(const IdSource& nextId, int items)
{
    PageBlock out = block(nextId, PageBlockKind::bullets);
    for (int i = 0; i < items; ++i)
        out.links.append(QString());
    return out;
}

// The blank row is as wide as the header, so the new grid is rectangular and has one data row
// ready to fill.
PageBlock table(const IdSource& nextId, const QStringList& header)
{
    PageBlock out = block(nextId, PageBlockKind::table);
    QStringList blank;
    for (qsizetype i = 0; i < header.size(); ++i)
        blank.append(QString());
    out.cells = {header, blank};
    return out;
}

// Starts with one default item, so the list is not empty when it appears.
PageBlock checklist(const IdSource& nextId)
{
    PageBlock out = block(nextId, PageBlockKind::checklist);
    out.checks = {PageBlockCheck{}};
    return out;
}

} // namespace

const QList<PageTemplate>& pageTemplates()
{
    // Inside the build functions each block is made in its own statement. That fixes the order of
    // the nextId calls to page order; making several blocks as arguments of one call would leave
    // it open.
    static const QList<PageTemplate> templates = {
        {QStringLiteral("Weekly planner"),
         QStringLiteral("A day-by-day grid, this week's goals, and a follow-up list"),
         [](const IdSource& nextId) {
             QList<PageBlock> out;
             out.append(block(nextId, PageBlockKind::heading, QStringLiteral("This week")));
             out.append(bullets(nextId, 3));
             out.append(table(nextId, {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                       QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                       QStringLiteral("Sun")}));
             out.append(checklist(nextId));
             return out;
         }},
        {QStringLiteral("Project brief"),
         QStringLiteral("Overview, objectives, an owner/status table, and action items"),
         [](const IdSource& nextId) {
             QList<PageBlock> out;
             out.append(block(nextId, PageBlockKind::heading, QStringLiteral("Overview")));
             out.append(bullets(nextId, 1));
             out.append(table(nextId, {QStringLiteral("Item"), QStringLiteral("Owner"), QStringLiteral("Status")}));
             out.append(checklist(nextId));
             return out;
         }},
        {QStringLiteral("Meeting notes"),
         QStringLiteral("Agenda, decisions, and action items"),
         [](const IdSource& nextId) {
             QList<PageBlock> out;
             out.append(block(nextId, PageBlockKind::heading, QStringLiteral("Agenda")));
             out.append(bullets(nextId, 1));
             out.append(block(nextId, PageBlockKind::heading, QStringLiteral("Decisions")));
             out.append(block(nextId, PageBlockKind::text));
             out.append(checklist(nextId));
             return out;
         }},
    };
    return templates;
}

} // namespace tavrin::models
