/*
 * Builds the tools through which a client edits and reads a task's page content, and holds the
 * coroutine bodies behind them. A call that names a task resolves it with requireBlock, reads and
 * checks its remaining arguments, awaits the repository or database, and returns a plain-text
 * reply. Bad arguments are refused by throwing RpcInvalidParams, and the checks made here come
 * before the repository write. The repository pointer and the arguments are taken by value, so
 * both stay alive in the coroutine frame while a body is suspended. buildTavrixContentTools pairs
 * each body with its name, description and input schema.
 */
#include "mcp/tavrix_content_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/task_tools.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/pages/block_page.h"
#include "models/pages/page_layout.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/time/formatting.h"
#include "platform/files/attachment_store.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_moodboard.h"
#include "state/repository/task_repository_pages.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace tavrin::mcp {

namespace {

using data::TaskBlock;
using models::PageSection;
using Repo = std::shared_ptr<state::TaskRepository>;

// ---- pages ----

// "page" as given, 1 when absent.
qint64 pageOr1(const Json& args)
{
    // Only absence gives 1. A 0 or a negative number passes through as sent, and it is up to
    // checkedPage or anyPage to deal with it.
    return optionalInt(args, "page").value_or(1);
}

// The page within 1..the task's page count, else the range refusal.
int checkedPage(const TaskBlock& task, qint64 page)
{
    // The count comes from the task as just read, so the caller has to load the task before it can
    // check a page.
    const int count = models::TaskBlockX::pageCount(task);
    // Pages are 1-based and both ends count: with 3 pages, 1 and 3 pass while 0 and 4 are refused.
    // The test runs on the 64-bit value, before any narrowing could alter it.
    if (page < 1 || page > count)
        throw RpcInvalidParams(pageRangeText(task.title, count));
    // The cast loses nothing here, since page now lies between 1 and count, which is itself an
    // int.
    return int(page);
}

// A page number no task reaches stays out of reach rather than wrapping
// round onto a real page.
int anyPage(qint64 page)
{
    // A plain cast would typically turn 4294967297 (2^32 + 1) into page 1. Clamped, it becomes
    // 2147483647 instead. Unlike checkedPage this never refuses, so lookups that use it answer
    // with "nothing found" rather than a range error.
    return int(std::clamp<qint64>(page, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// " on page <n> of "<title>"."
QString onPage(qint64 page, const TaskBlock& task)
{
    // Takes the number as qint64, so a checked int page widens without loss. The full stop is
    // included, which makes this the end of a reply: append nothing after it.
    return QStringLiteral(" on page ") + QString::number(page) + QStringLiteral(" of ") + quoted(task.title) +
        QLatin1Char('.');
}

// ---- voice notes ----

Task<QString> setVoiceNote(Repo repo, Json args)
{
    // The task is a copy read before the write. The reply quotes the title from this copy, so a
    // rename that lands in between would not show in it.
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    // An absent "path" is a request in itself: it skips the file check below and reaches the
    // repository as an empty optional, which clears the note.
    const auto path = optionalString(args, "path");
    // Stored as sent, wherever it points; it only has to be a file.
    if (path && !AttachmentStore::exists(*path))
        throw RpcInvalidParams(QStringLiteral("No file at ") + quoted(*path) + QLatin1Char('.'));
    // One call serves both cases. The optional goes through unchanged, and the reply afterwards
    // picks its wording by the same test on path.
    co_await repo->setVoiceNote(task.id, path);
    co_return (path ? QStringLiteral("Set the voice note on ") : QStringLiteral("Cleared the voice note on ")) +
        quoted(task.title) + QLatin1Char('.');
}

// The second parameter is unnamed because the tool takes no arguments. It is still there so that
// the signature matches the other bodies handed to toolOf.
Task<QString> voiceStorageUsage(Repo repo, Json)
{
    // The totals cover the whole store rather than one task, so no task is looked up first.
    const auto usage = co_await repo->voiceStorageUsage();
    if (usage.files == 0)
        co_return QStringLiteral("No voice notes stored.");
    // 1048576 is 1024 * 1024, and one decimal is kept: 1572864 bytes reads as "1.5MB", while 10000
    // bytes rounds down to "0.0MB". The cast to double comes before the division, so the fraction
    // survives.
    co_return plural(usage.files, QStringLiteral("voice note")) + QStringLiteral(", ") +
        QString::number(double(usage.bytes) / 1048576.0, 'f', 1) + QStringLiteral("MB.");
}

// ---- checklist templates ----

Task<QString> listSnippets(Repo repo, Json)
{
    // The stream's rows as they are now, in the table's own order.
    const auto snippets = co_await repo->database()->select<data::ChecklistSnippet>();
    // An empty list gets a sentence of its own, so that the client never receives a blank reply.
    if (snippets.isEmpty())
        co_return QStringLiteral("No saved checklist snippets.");
    // One line per template, ending in its id in brackets. That id is what
    // delete_checklist_snippet and insert_checklist_snippet ask for.
    QStringList out;
    // The steps are stored as JSON text, so each row has to be decoded just to count them.
    for (const data::ChecklistSnippet& s : snippets)
        out.append(s.name + QStringLiteral(" (") + QString::number(models::decodeChecklist(s.itemsJson).size()) +
                   QStringLiteral(" steps)  [") + s.id + QLatin1Char(']'));
    co_return lines(out);
}

// Turns the "items" strings into checklist items and stores them under the name. The reply gives
// the name and step count but no id; listSnippets is where a client finds that.
Task<QString> saveSnippet(Repo repo, Json args)
{
    // Read before "items", so when both arguments are bad the refusal is about the name.
    const QString name = requiredString(args, "name");
    // A missing member comes back as a null pointer, which is why the test below checks the
    // pointer before it asks for the type or the emptiness.
    const Json* items = json::member(args, "items");
    if (!items || !items->is_array() || items->empty())
        throw RpcInvalidParams(quoted(QStringLiteral("items")) +
                               QStringLiteral(" is required and must be a non-empty array of strings"));
    QList<models::ChecklistItem> steps;
    // The size is read before the append, so it doubles as the position of the new item: 0 for the
    // first text, 1 for the second, and so on.
    for (const QString& text : itemTexts(*items))
        steps.append(newChecklistItem(text, steps.size()));
    // Taken before the move below, because the list can't be relied on to hold its items
    // afterwards and the reply still needs the number.
    const auto count = steps.size();
    co_await repo->saveChecklistSnippet(name, std::move(steps));
    co_return QStringLiteral("Saved the checklist template ") + quoted(name) + QStringLiteral(" (") +
        QString::number(count) + QStringLiteral(" steps).");
}

// Here "id" names a template, not a task, so requireBlock has no part in this body.
Task<QString> deleteSnippet(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    // The id goes to the repository as given, without a lookup first. The fixed reply below is
    // reached whenever this call returns without throwing.
    co_await repo->deleteChecklistSnippet(id);
    co_return QStringLiteral("Deleted the checklist template.");
}

// Adds a stored template to one page of a task. Task, template id and page range are settled in
// that order before the templates are read, so a bad page is refused without that query.
Task<QString> insertSnippet(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const QString snippetId = requiredString(args, "snippetId");
    const int page = checkedPage(task, pageOr1(args));
    // Loads all the templates and searches them in memory. The list must stay a local of this
    // coroutine: the iterator found below points into it and is used again after the write has
    // been awaited.
    const auto snippets = co_await repo->database()->select<data::ChecklistSnippet>();
    const auto it = std::find_if(snippets.cbegin(), snippets.cend(),
                                 [&](const data::ChecklistSnippet& s) { return s.id == snippetId; });
    // An unknown id is refused here, before it is dereferenced and before anything is written. The
    // message names the tool that lists valid ids.
    if (it == snippets.cend())
        throw RpcInvalidParams(QStringLiteral("No checklist template with id ") + quoted(snippetId) +
                               QStringLiteral(". Use list_checklist_snippets to find one."));
    // The template row itself is handed over, not its id, so what goes onto the page is the
    // template as read a moment ago.
    co_await repo->insertChecklistSnippet(task.id, page, *it);
    co_return QStringLiteral("Inserted ") + quoted(it->name) + QStringLiteral(" onto page ") + QString::number(page) +
        QStringLiteral(" of ") + quoted(task.title) + QLatin1Char('.');
}

// ---- page notes and checklists ----

Task<QString> setPageNotes(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    // Read now but range-checked only after "notes" has been read. A call with a missing argument
    // is told about that first, and about the page count second.
    const qint64 asked = requiredInt(args, "page");
    const QString notes = requiredString(args, "notes", true);
    // The check stands before the write, so a page the task doesn't have never reaches
    // setPageDescription.
    const int page = checkedPage(task, asked);
    co_await repo->setPageDescription(task.id, page, notes);
    co_return QStringLiteral("Updated the notes") + onPage(page, task);
}

// Replaces the steps of one page, where insertSnippet adds to them. The page must be given: there
// is no fallback to page 1, so a forgotten argument can't overwrite the first page's list.
Task<QString> setPageChecklist(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const int page = checkedPage(task, requiredInt(args, "page"));
    QList<models::ChecklistItem> steps = checklistSteps(args);
    // The count has to be read while the list still owns its items, since the next line moves them
    // away.
    const auto count = steps.size();
    co_await repo->setPageChecklist(task.id, page, std::move(steps));
    co_return QStringLiteral("Set ") + plural(count, QStringLiteral("step")) + onPage(page, task);
}

// ---- built-in sections ----

// The schema offers these; every section name is accepted.
const QStringList kOfferedSections{QStringLiteral("properties"), QStringLiteral("description"),
                                   QStringLiteral("checklist"),  QStringLiteral("canvas"),
                                   QStringLiteral("board"),      QStringLiteral("utilities")};

// Gives the wording used in replies, which differs from the names the arguments use: description
// reads as "Notes", attachments as "Files" and utilities as "Logged time". Don't match input
// against these labels.
QString sectionLabel(PageSection section)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a section added later without a label.
    switch (section) {
    case PageSection::title: return QStringLiteral("Title");
    case PageSection::properties: return QStringLiteral("Properties");
    case PageSection::description: return QStringLiteral("Notes");
    case PageSection::checklist: return QStringLiteral("Checklist");
    case PageSection::subtasks: return QStringLiteral("Sub-tasks");
    case PageSection::comments: return QStringLiteral("Comments");
    case PageSection::canvas: return QStringLiteral("Canvas");
    case PageSection::board: return QStringLiteral("Board");
    case PageSection::voice: return QStringLiteral("Voice note");
    case PageSection::attachments: return QStringLiteral("Files");
    case PageSection::utilities: return QStringLiteral("Logged time");
    }
    // Reached only for a value that no case above covers; the reply then shows the argument name
    // instead of a label.
    return models::toName(section);
}

// "section", trimmed, matched exactly (case matters).
PageSection requiredSection(const Json& args)
{
    const QString name = requiredString(args, "section");
    // Walks the full set of sections rather than kOfferedSections, so a section left out of the
    // schema can still be named by a client that knows it.
    for (PageSection section : models::PageSectionX::all()) {
        // These are the same names getPageSections prints at the start of its lines, so a name
        // copied from that reply is accepted here.
        if (models::toName(section) == name)
            return section;
    }
    // The refusal lists only the offered names, in step with what the schema shows, although the
    // loop above accepts more.
    throw RpcInvalidParams(quoted(QStringLiteral("section")) + QStringLiteral(" must be one of: ") +
                           kOfferedSections.join(QStringLiteral(", ")));
}

// Shared by the listing and the edit reply, so that a section's state is worded the same in both.
QString shownText(bool shown)
{
    return shown ? QStringLiteral("shown") : QStringLiteral("hidden");
}

// Reports the state of every section that PageSectionX::all() yields, one line each, such as
// "canvas: hidden". It works on the task already loaded, so nothing more is read from the store.
Task<QString> getPageSections(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const int page = checkedPage(task, pageOr1(args));
    const models::PageLayout layout = models::TaskBlockX::pageLayoutFor(task, page);
    QStringList out;
    for (PageSection section : models::PageSectionX::all())
        out.append(models::toName(section) + QStringLiteral(": ") + shownText(layout.shows(section)));
    co_return lines(out);
}

// Changes one section on one page and sends just that section and its new state, not a whole
// layout built from the task read here.
Task<QString> setSectionVisibility(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const int page = checkedPage(task, pageOr1(args));
    // Both remaining arguments are read before the write, so an unknown section or a missing
    // "shown" leaves the page as it was.
    const PageSection section = requiredSection(args);
    const bool shown = requiredBool(args, "shown");
    // Decided on the page as stored when the edit runs, so that two calls
    // on different sections of one page both land.
    co_await repo->setSectionShown(task.id, page, section, shown);
    co_return sectionLabel(section) + QStringLiteral(" is now ") + shownText(shown) + onPage(page, task);
}

Task<QString> setBoardExportVisibility(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    // The argument and the repository call have opposite senses: included = true is passed on as
    // hidden = false. Keep the negation when touching either side.
    const bool included = requiredBool(args, "included");
    // Decided on the stored layout, so that a crop changed meanwhile stays.
    co_await repo->setBoardHiddenFromExport(task.id, !included);
    co_return (included ? QStringLiteral("The board will be included when ")
                        : QStringLiteral("The board will be left out when ")) +
        quoted(task.title) + QStringLiteral(" is exported.");
}

// ---- saved drafts ----

Task<QString> getContentVersions(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    // The number is kept as sent and not checked against the page count, so a page the task
    // doesn't have gets the "no saved drafts" answer instead of a range refusal.
    const qint64 page = pageOr1(args);
    const auto versions = co_await repo->versionsFor(task.id, anyPage(page));
    // Quotes the page as asked for, not the clamped value used in the query, so the client sees
    // its own number again.
    if (versions.isEmpty())
        co_return QStringLiteral("No saved drafts for page ") + QString::number(page) + QStringLiteral(" of ") +
            quoted(task.title) + QLatin1Char('.');
    // Lines follow the order versionsFor returned; nothing is sorted here. Each ends with the id
    // that restore_content_version expects.
    QStringList out;
    for (const data::ContentVersion& v : versions)
        out.append(models::formatDateYear(v.savedAt) + QLatin1Char(' ') + models::formatTimeRange(v.savedAt, v.savedAt) +
                   idSuffix(v.id));
    co_return lines(out);
}

// Finds a draft among those of the given task and page, then restores it. Searching that narrow
// list means an id belonging to another task or page is refused rather than applied.
Task<QString> restoreContentVersion(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const QString versionId = requiredString(args, "versionId");
    // With "page" left out, the search covers page 1 only. A draft of page 2 is therefore not
    // found unless the call also says page 2.
    const qint64 page = pageOr1(args);
    const auto versions = co_await repo->versionsFor(task.id, anyPage(page));
    // The iterator points into versions, which stays in the coroutine frame, so the reply can
    // still read the saved date after the restore has been awaited.
    const auto it = std::find_if(versions.cbegin(), versions.cend(),
                                 [&](const data::ContentVersion& v) { return v.id == versionId; });
    if (it == versions.cend())
        throw RpcInvalidParams(QStringLiteral("No saved draft with id ") + quoted(versionId) + QStringLiteral(" on page ") +
                               QString::number(page) + QStringLiteral(". Use get_content_versions to find one."));
    // The page number isn't passed along: beyond the task id, the draft row is all the repository
    // gets.
    co_await repo->restoreVersion(task.id, *it);
    co_return QStringLiteral("Restored the draft from ") + models::formatDateYear(it->savedAt) +
        QStringLiteral(" onto page ") + QString::number(page) + QStringLiteral(" of ") + quoted(task.title) +
        QLatin1Char('.');
}

// ---- links ----

QString taskLines(const QList<TaskBlock>& tasks)
{
    // Keeps the order of the list it is given. Both link tools rely on that, as neither sorts its
    // result.
    QStringList out;
    for (const TaskBlock& t : tasks)
        out.append(shortTaskLine(t));
    return lines(out);
}

// Looks up links pointing at the task, where getOutboundLinks follows those leading away from it.
// Both reply with a sentence when there are none and with task lines otherwise.
Task<QString> getBacklinks(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const auto from = co_await repo->backlinksTo(task.id);
    if (from.isEmpty())
        co_return QStringLiteral("Nothing links to ") + quoted(task.title) + QLatin1Char('.');
    co_return taskLines(from);
}

Task<QString> getOutboundLinks(Repo repo, Json args)
{
    const TaskBlock task = co_await requireBlock(*repo->database(), args);
    const auto to = co_await repo->outboundLinksOf(task.id);
    if (to.isEmpty())
        co_return quoted(task.title) + QStringLiteral(" links to nothing.");
    co_return taskLines(to);
}

// The default stated here is only text for the client. pageOr1 is what applies it, so the two have
// to change together.
Json pageProperty()
{
    return schemaProperty("integer", QStringLiteral("Which page (1-based). Defaults to 1."));
}

// For the tools that read the page with requiredInt. It promises no default, because those bodies
// have none.
Json requiredPageProperty()
{
    return schemaProperty("integer", QStringLiteral("Which page (1-based)."));
}

// Describes a template id under two argument names: "id" when deleting and "snippetId" when
// inserting, where "id" already means the task.
Json templateIdProperty()
{
    return schemaProperty("string", QStringLiteral("The template id, from list_checklist_snippets."));
}

} // namespace

std::vector<McpTool> buildTavrixContentTools(std::shared_ptr<state::TaskRepository> repo)
{
    // Captures repo by reference, which is enough because this helper is only called while the
    // function runs. It must not be stored in a tool.
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    // Schemas used by more than one tool are built once. The helper takes its schema by value, so
    // each tool gets a copy.
    const Json idOnly = inputSchema({{"id", idProperty()}}, {"id"});
    const Json idAndPage = inputSchema({{"id", idProperty()}, {"page", pageProperty()}}, {"id"});
    std::vector<McpTool> tools;
    // "path" is described but not listed as required, since leaving it out is how a client clears
    // the note.
    tools.push_back(tool("set_voice_note",
                         "Attach a local audio file to a task as its voice note, or clear the existing one by omitting "
                         "\"path\". Only one voice note per task \u2014 setting a new one replaces the old.",
                         inputSchema({{"id", idProperty()},
                                      {"path", schemaProperty("string", QStringLiteral("Absolute path to the audio "
                                                                                       "file. Omit to clear the voice "
                                                                                       "note."))}},
                                     {"id"}),
                         &setVoiceNote));
    tools.push_back(tool("get_voice_storage_usage", "How much disk space voice notes are using across every task.",
                         inputSchema(), &voiceStorageUsage));
    tools.push_back(tool("list_checklist_snippets",
                         "List saved checklist templates, ready to drop onto any task with insert_checklist_snippet.",
                         inputSchema(), &listSnippets));
    tools.push_back(tool("save_checklist_snippet", "Save a reusable checklist template under a name.",
                         inputSchema({{"name", schemaProperty("string", QStringLiteral("What to call the template."))},
                                      {"items", schemaProperty("array", QStringLiteral("The steps, in order."),
                                                               Json{{"type", "string"}})}},
                                     {"name", "items"}),
                         &saveSnippet));
    tools.push_back(tool("delete_checklist_snippet", "Delete a saved checklist template.",
                         inputSchema({{"id", templateIdProperty()}}, {"id"}), &deleteSnippet));
    tools.push_back(tool("insert_checklist_snippet",
                         "Append a saved checklist template's steps onto a task's checklist (or a later page's \u2014 "
                         "see set_page_checklist), unticked, keeping whatever is already there.",
                         inputSchema({{"id", idProperty()}, {"snippetId", templateIdProperty()}, {"page", pageProperty()}},
                                     {"id", "snippetId"}),
                         &insertSnippet));
    // "page" is required here and in set_page_checklist, matching the requiredInt calls in their
    // bodies.
    tools.push_back(tool("set_page_notes",
                         "Replace the notes on one of a task's pages. For page 1 this is the same field update_task's "
                         "\"notes\" sets \u2014 use this tool for page 2 and up, which update_task can't reach.",
                         inputSchema({{"id", idProperty()},
                                      {"page", requiredPageProperty()},
                                      {"notes", schemaProperty("string", QStringLiteral("The replacement notes text."))}},
                                     {"id", "page", "notes"}),
                         &setPageNotes));
    tools.push_back(tool("set_page_checklist",
                         "Replace the checklist on one of a task's pages. For page 1 this is the same as set_checklist "
                         "\u2014 use this tool for page 2 and up, which set_checklist can't reach.",
                         inputSchema({{"id", idProperty()}, {"page", requiredPageProperty()}, {"items", checklistStepsProperty()}},
                                     {"id", "page", "items"}),
                         &setPageChecklist));
    tools.push_back(tool("get_page_sections",
                         "Which of a page's built-in sections (properties, notes, checklist, canvas, board, "
                         "voice/files/time) are shown or hidden. A page can be stripped down to just its summoned "
                         "blocks \u2014 a table, a chart \u2014 by hiding the rest.",
                         idAndPage, &getPageSections));
    tools.push_back(tool("set_page_section_visibility",
                         "Show or hide one of a page's built-in sections \u2014 the same as the section's own remove "
                         "button in the app. Content is kept either way; hiding only turns off where it's drawn.",
                         inputSchema({{"id", idProperty()},
                                      {"page", pageProperty()},
                                      {"section", schemaEnum(kOfferedSections, QStringLiteral("Which built-in section."))},
                                      {"shown", schemaProperty("boolean", QStringLiteral("true to show it, false to "
                                                                                         "hide it."))}},
                                     {"id", "section", "shown"}),
                         &setSectionVisibility));
    tools.push_back(tool("set_board_export_visibility",
                         "Whether a task's board is included when the task is exported to PDF. The board is still "
                         "visible in the app either way \u2014 this only affects what leaves it.",
                         inputSchema({{"id", idProperty()},
                                      {"included", schemaProperty("boolean", QStringLiteral("true to include the board "
                                                                                            "in exports, false to leave "
                                                                                            "it out."))}},
                                     {"id", "included"}),
                         &setBoardExportVisibility));
    tools.push_back(tool("get_content_versions",
                         "List past saved drafts of a page's notes, newest first \u2014 snapshots taken automatically "
                         "as it was edited. Use restore_content_version to bring one back.",
                         idAndPage, &getContentVersions));
    // "page" is optional in the schema, yet it has to match the page the draft was listed under
    // for the id to be found.
    tools.push_back(tool("restore_content_version",
                         "Bring back an earlier draft of a page's notes. What's there now is snapshotted first, so "
                         "restoring is itself undoable with another restore_content_version call.",
                         inputSchema({{"id", idProperty()},
                                      {"versionId", schemaProperty("string", QStringLiteral("The version id, from "
                                                                                            "get_content_versions."))},
                                      {"page", pageProperty()}},
                                     {"id", "versionId"}),
                         &restoreContentVersion));
    tools.push_back(tool("get_backlinks",
                         "List every task whose notes link to this one, across all of their pages. A link is written "
                         "inline as @[Title](task-id).",
                         idOnly, &getBacklinks));
    tools.push_back(tool("get_outbound_links",
                         "List every task this one's notes link to, in writing order. Write a link as "
                         "@[Title](task-id) in a notes field to create one.",
                         idOnly, &getOutboundLinks));
    return tools;
}

} // namespace tavrin::mcp
