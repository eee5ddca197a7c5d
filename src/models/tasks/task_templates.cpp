/*
 * Builds a shareable template from one task's content and converts templates to and from JSON.
 * Building works on copies: the title is tidied, the checklist reduced to its texts, and blocks
 * and pages are cleaned, with dropped file references added up into the template's missingFiles.
 * Pages reuse the block cleaning for their own blocks. Content JSON that does not decode is left
 * out instead of stopping the build. Reading a template back is just as lenient and applies the
 * same name and blurb tidying.
 */
#include "models/tasks/task_templates.h"

#include "models/board/canvas_content.h"
#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "platform/base/errors.h"

#include <algorithm>

namespace tavrin::models {

namespace {

using json::Json;

// Blanks are collapsed before the length is checked, so only what remains counts against the
// limit. The limit is in UTF-16 code units, so a character outside the basic plane takes two.
std::optional<QString> tidy(const QString& text, qsizetype limit)
{
    QString out = text.simplified();
    if (out.isEmpty())
        return std::nullopt;
    if (out.size() > limit) {
        out.truncate(limit);
        // Half a surrogate pair would be written as a replacement character.
        if (out.back().isHighSurrogate())
            out.chop(1);
        // The cut can fall right after a blank: if the 60th unit is a space, 59 remain. As
        // simplified() leaves no blank in front, the loop stops at the first character at the
        // latest.
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
    }
    return out;
}

// A null list stands for an absent member and, like a value that is not an array, gives no texts.
// Bad entries drop out singly: " a ", 5 and "  " leave just "a".
QStringList cleanTexts(const Json* list)
{
    QStringList out;
    if (!list || !list->is_array())
        return out;
    for (const Json& entry : *list) {
        if (!entry.is_string())
            continue;
        const QString text = json::toQString(entry).trimmed();
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

// Blank links name no file, so they do not count as left behind.
qint64 filledCount(const QStringList& links)
{
    return std::count_if(links.cbegin(), links.cend(), [](const QString& l) { return !l.trimmed().isEmpty(); });
}

void untick(QList<PageBlockCheck>& checks)
{
    for (PageBlockCheck& check : checks)
        check.done = false;
}

// Returns a cleaned copy and adds to dropped without resetting it, so one counter can run through
// many blocks. The counts read the untouched block while the clearing is done on the copy.
PageBlock cleanBlock(const PageBlock& block, qint64& dropped)
{
    PageBlock out = block;
    switch (block.kind) {
    case PageBlockKind::image:
        if (!block.image.path.trimmed().isEmpty())
            ++dropped;
        out.image.path.clear();
        break;
    case PageBlockKind::gallery:
    case PageBlockKind::file:
    case PageBlockKind::voiceClip:
        dropped += filledCount(block.links);
        out.links.clear();
        break;
    case PageBlockKind::question:
        // A question can be answered by text or by ticks, so both go while the choices themselves
        // stay.
        out.body.clear();
        untick(out.checks);
        break;
    case PageBlockKind::checklist:
        untick(out.checks);
        break;
    case PageBlockKind::signatureDrawn:
        out.body.clear();
        break;
    // Other kinds go out as they are. A new kind that holds a file path or a personal entry needs
    // its own case above.
    default:
        break;
    }
    // Runs after the switch for every kind, so a picture nested in a block of an unlisted kind is
    // still cleared and counted.
    for (PageBlock& child : out.children)
        child = cleanBlock(child, dropped);
    return out;
}

template <typename Item>
qint64 withPaths(const QList<Item>& items)
{
    return std::count_if(items.cbegin(), items.cend(), [](const Item& i) { return !i.path.trimmed().isEmpty(); });
}

// Pictures, videos and sounds on a canvas point at files on this machine.
std::optional<QString> sharedCanvas(const std::optional<QString>& text, qint64& dropped)
{
    if (!text)
        return std::nullopt;
    CanvasContent canvas;
    try {
        canvas = CanvasContent::decode(*text);
    } catch (const FormatError&) {
        // Nothing could read it, so nothing of it is worth sending.
        return std::nullopt;
    }
    // Counting must come before the clearing below. Only items with a path count, though the lists
    // are emptied whole: two images, one without a path, and one audio add 2.
    dropped += withPaths(canvas.images) + withPaths(canvas.videos) + withPaths(canvas.audios);
    canvas.images.clear();
    canvas.videos.clear();
    canvas.audios.clear();
    return canvas.encode();
}

} // namespace

// ---- TaskTemplate ----

Json TaskTemplate::toJson() const
{
    Json out = Json::object();
    out["v"] = 1;
    out["name"] = json::fromQString(name);
    if (blurb)
        out["blurb"] = json::fromQString(*blurb);
    if (by)
        out["by"] = json::fromQString(*by);
    out["description"] = json::fromQString(description);
    Json items = Json::array();
    for (const QString& item : checklist)
        items.push_back(json::fromQString(item));
    out["checklist"] = std::move(items);
    out["color"] = color;
    out["seconds"] = seconds;
    // An absent "tags" reads back as an empty list, so leaving the key out loses nothing.
    if (!tags.isEmpty()) {
        Json list = Json::array();
        for (const QString& tag : tags)
            list.push_back(json::fromQString(tag));
        out["tags"] = std::move(list);
    }
    if (pages)
        out["pages"] = json::fromQString(*pages);
    if (pageBlocks)
        out["pageBlocks"] = json::fromQString(*pageBlocks);
    if (missingFiles > 0)
        out["missingFiles"] = missingFiles;
    out["at"] = json::fromQString(at.toIso8601());
    return out;
}

std::optional<TaskTemplate> TaskTemplate::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // An overlong name is cut, not refused; only a missing, non-text or blank name rejects the
    // template.
    const std::optional<QString> rawName = json::stringAt(value, "name");
    const std::optional<QString> name = rawName ? Templates::tidyName(*rawName) : std::nullopt;
    if (!name)
        return std::nullopt;

    // Starts from the member defaults, so each check below that fails simply leaves its default in
    // place.
    TaskTemplate out;
    out.name = *name;
    if (const Json* blurb = json::member(value, "blurb"))
        out.blurb = Templates::tidyBlurb(*blurb);
    out.by = json::stringAt(value, "by");
    out.description = json::stringAt(value, "description").value_or(QString());
    out.checklist = cleanTexts(json::member(value, "checklist"));
    // Colours keep their low 32 bits, as everywhere else an ARGB is read.
    if (const std::optional<qint64> color = json::intAt(value, "color"))
        out.color = static_cast<quint32>(static_cast<quint64>(*color) & 0xFFFFFFFFu);
    // A value out of range is ignored, not clamped: 0 or 86401 leaves 1800. The range is tested in
    // 64 bits, before the cast to int.
    if (const std::optional<qint64> seconds = json::intAt(value, "seconds"); seconds && *seconds >= 1 && *seconds <= kMaxSeconds)
        out.seconds = static_cast<int>(*seconds);
    out.tags = cleanTexts(json::member(value, "tags"));
    // Both page texts are carried as they stand; decoding and cleaning them belongs to
    // Templates::from.
    out.pages = json::stringAt(value, "pages");
    out.pageBlocks = json::stringAt(value, "pageBlocks");
    if (const std::optional<qint64> missing = json::intAt(value, "missingFiles"); missing && *missing >= 1)
        out.missingFiles = *missing;
    if (const std::optional<QString> at = json::stringAt(value, "at")) {
        if (const std::optional<DateTime> time = DateTime::tryParse(*at))
            out.at = *time;
    }
    return out;
}

// ---- Templates ----

TaskTemplate Templates::from(const TemplateSource& source)
{
    TaskTemplate out;
    // The fallback gives a task with a blank title a name, without which fromJson would refuse the
    // template.
    out.name = tidyName(source.title).value_or(QStringLiteral("Untitled"));
    out.by = source.author;
    out.description = source.description;
    out.checklist = _unticked(source.checklistJson);
    out.color = source.color;
    // Clamped before narrowing, so a huge value cannot wrap: 0 becomes 1 and 100000 becomes 86400.
    out.seconds = static_cast<int>(std::clamp<qint64>(source.seconds, 1, TaskTemplate::kMaxSeconds));
    out.tags = source.tags;
    const SharedContent blocks = sharedBlocks(source.pageBlocksJson);
    const SharedContent pages = sharedPages(source.pagesJson);
    out.pageBlocks = blocks.json;
    out.pages = pages.json;
    // A negative count from the source is taken as 0. With 2 files of the task, 1 from its blocks
    // and 3 from its pages, the total is 6.
    out.missingFiles = std::max<qint64>(0, source.missingFiles) + blocks.dropped + pages.dropped;
    out.at = source.createdAt;
    return out;
}

std::optional<QString> Templates::tidyName(const QString& text) { return tidy(text, TaskTemplate::kMaxNameLength); }

std::optional<QString> Templates::tidyBlurb(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return tidy(json::toQString(value), TaskTemplate::kMaxBlurbLength);
}

// Parses the JSON directly because decodeChecklist throws for the whole list over one bad item.
// Only the texts survive, so ids, nesting, effort and target times are not carried over.
QStringList Templates::_unticked(const QString& checklistJson)
{
    QStringList out;
    const std::optional<Json> value = json::tryParse(checklistJson);
    if (!value || !value->is_array())
        return out;
    for (const Json& entry : *value) {
        const std::optional<QString> text = json::stringAt(entry, "text");
        if (text && !text->isEmpty())
            out.append(*text);
    }
    return out;
}

QString Templates::_untickedJson(const QString& checklistJson)
{
    const std::optional<Json> value = json::tryParse(checklistJson);
    if (!value || !value->is_array())
        return QStringLiteral("[]");
    Json out = Json::array();
    for (const Json& entry : *value) {
        // decodeChecklist throws on an item without a text id, so one such item would make the
        // whole written list unreadable.
        if (!json::stringAt(entry, "id"))
            continue;
        // Changes a copy of the raw entry instead of going through ChecklistItem, which would lose
        // keys it does not know. "done" is added where it was absent.
        Json item = entry;
        item["done"] = false;
        out.push_back(std::move(item));
    }
    return json::writeQ(out);
}

SharedContent Templates::sharedBlocks(const std::optional<QString>& pageBlocksJson)
{
    if (!pageBlocksJson || pageBlocksJson->isEmpty())
        return {};
    QList<PageBlock> blocks;
    try {
        blocks = decodePageBlocks(*pageBlocksJson);
    } catch (const FormatError&) {
        // Decoding fails before any block is cleaned, so there is no partial count to report.
        return {};
    }
    SharedContent out;
    for (PageBlock& block : blocks)
        block = cleanBlock(block, out.dropped);
    out.json = encodePageBlocks(blocks);
    return out;
}

SharedContent Templates::sharedPages(const std::optional<QString>& pagesJson)
{
    if (!pagesJson || pagesJson->isEmpty())
        return {};
    QList<BlockPage> pages;
    try {
        pages = decodeAdditionalPages(pagesJson);
    } catch (const FormatError&) {
        return {};
    }
    SharedContent out;
    QList<BlockPage> shared;
    shared.reserve(pages.size());
    for (const BlockPage& page : pages) {
        // The copy is filled field by field: a BlockPage field not named here keeps its default
        // and is not shared. Weigh a new field before adding it.
        BlockPage copy;
        // Ids and parent ids are kept together, so the nesting of the pages still resolves in the
        // shared copy.
        copy.id = page.id;
        copy.title = page.title;
        copy.parentId = page.parentId;
        copy.description = page.description;
        copy.checklistJson = _untickedJson(page.checklistJson);
        // The canvas adds to the total directly, while sharedBlocks returns a count of its own
        // that has to be added below.
        copy.canvasStrokesJson = sharedCanvas(page.canvasStrokesJson, out.dropped);
        const SharedContent blocks = sharedBlocks(page.blocksJson);
        copy.blocksJson = blocks.json;
        out.dropped += blocks.dropped;
        shared.append(std::move(copy));
    }
    out.json = encodeAdditionalPages(shared);
    return out;
}

} // namespace tavrin::models
