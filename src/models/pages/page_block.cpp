/*
 * Reads, writes, edits and creates the blocks that make up a page. Writing mostly leaves out
 * values that equal a default and reading puts the default back, so both sides of a record must
 * agree on keys and defaults. Reading is lenient: a value of the wrong kind takes a fallback, and
 * an entry is dropped only when an essential part is absent. Blocks nest, and both directions
 * count depth from the outermost block and stop at the same limit. Edits return changed copies and
 * leave the block they are called on as it was.
 */
#include "models/pages/page_block.h"

#include "platform/base/random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace tavrin::models {

namespace {

using json::Json;

// Stored under "k" and matched exactly on reading, so a renamed entry would make stored blocks of
// that kind read as headings. The position in the table is the enum value; a new kind needs its
// entry at the same position in all three tables.
constexpr std::array<const char*, PageBlockKindX::kCount> kKindNames = {
    "heading",       "subtitle",      "text",           "checklist",  "links",      "code",
    "table",         "chart",         "callout",        "quote",      "divider",    "question",
    "spacer",        "image",         "bullets",        "numbered",   "chartLine",  "chartPie",
    "progress",      "signature",     "signatureDrawn", "tableOfContents",
    "pageTitle",     "pageNotes",     "pageChecklist",  "pageCanvas", "pageBoard",  "pageVoice",
    "pageAttachments", "frame",       "toggle",         "button",     "gallery",    "file",
    "voiceClip",     "synced",        "equation",       "embed",      "profile",    "stats",
    "countdown",
};

constexpr std::array<const char*, PageBlockKindX::kCount> kKindLabels = {
    "Title & text",  "Subtitle",      "Text",           "Checklist",  "Links",      "Code",
    "Table",         "Bar chart",     "Callout",        "Quote",      "Divider",    "Question",
    "Space",         "Image",         "Bullets",        "Numbered",   "Line chart", "Pie chart",
    "Progress",      "Signature line", "Sign here",     "Contents",
    "Title here",    "Notes here",    "Checklist here", "Canvas here", "Board here", "Voice note here",
    "Files here",    "Group",         "Toggle",         "Button",     "Gallery",    "File",
    "Recording",     "Synced block",  "Equation",       "Embed",      "Profile",    "Stats",
    "Countdown",
};

using G = PageBlockGroup;
// The group page marks the placement kinds: isPlacement tests nothing else.
constexpr std::array<PageBlockGroup, PageBlockKindX::kCount> kKindGroups = {
    G::write, G::write, G::write, G::write, G::write, G::write, // heading .. code
    G::show,  G::show,  G::write, G::write, G::write, G::sign,  // table .. question
    G::write, G::show,  G::write, G::write, G::show,  G::show,  // spacer .. chartPie
    G::show,  G::sign,  G::sign,  G::write,                     // progress .. tableOfContents
    G::page,  G::page,  G::page,  G::page,  G::page,  G::page,  // pageTitle .. pageVoice
    G::page,  G::write, G::write, G::write, G::show,  G::show,  // pageAttachments .. file
    G::show,  G::write, G::write, G::show,  G::show,  G::show,  // voiceClip .. stats
    G::show,                                                    // countdown
};

constexpr std::array<const char*, 4> kGroupNames = {"write", "show", "sign", "page"};
// The question, direction and align names occur in the JSON; each stands at the position of its
// enum value.
constexpr std::array<const char*, 7> kQuestionNames = {"text",   "longText",   "number", "date",
                                                       "choice", "checkboxes", "yesNo"};
constexpr std::array<const char*, 2> kDirectionNames = {"column", "row"};
constexpr std::array<const char*, 4> kAlignNames = {"start", "center", "end", "stretch"};
constexpr std::array<const char*, 2> kFitNames = {"contain", "cover"};

// A value past the table gives an empty text instead of reading beyond the array.
template <typename E, std::size_t N>
QString nameIn(const std::array<const char*, N>& names, E value)
{
    const auto i = static_cast<std::size_t>(value);
    return i < N ? QString::fromLatin1(names[i]) : QString();
}

// Index of the name that equals text exactly.
template <std::size_t N>
std::optional<std::size_t> indexIn(const std::array<const char*, N>& names, QStringView text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1StringView(names[i]))
            return i;
    }
    return std::nullopt;
}

// Compares the JSON string in place, without converting it to a QString first; a value that is not
// a string, null included, has no index.
template <std::size_t N>
std::optional<std::size_t> indexIn(const std::array<const char*, N>& names, const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const auto& s = value.get_ref<const Json::string_t&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (s == names[i])
            return i;
    }
    return std::nullopt;
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

std::optional<QString> textOf(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return json::toQString(value);
}

std::optional<double> finiteOf(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// A real below 0 gives 0; above bound gives bound; a non-number the fallback.
double clampDouble(const Json& value, double fallback, double bound)
{
    const auto d = finiteOf(value);
    if (!d)
        return fallback;
    return std::clamp(*d, 0.0, bound);
}

// Returns 0 for a value that is negative, above 32 bits or no number. The range is tested before
// narrowing, since 4294967297 would otherwise wrap round to 1. The unsigned test comes first
// because is_number_integer holds for unsigned numbers as well.
quint32 colorOr(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u <= 0xFFFFFFFFull ? static_cast<quint32>(u) : 0;
    }
    if (value.is_number_integer()) {
        const auto i = value.get<std::int64_t>();
        return i >= 0 && i <= 0xFFFFFFFFll ? static_cast<quint32>(i) : 0;
    }
    const auto d = finiteOf(value);
    if (!d)
        return 0;
    // A real is cut to a whole number first, so 255.9 gives 255 and -0.5 gives 0.
    const double t = std::trunc(*d);
    return t >= 0 && t <= 4294967295.0 ? static_cast<quint32>(t) : 0;
}

// Entries that are no texts are dropped without leaving a gap: ["a", 1, "b"] gives two texts, not
// three.
QStringList stringsOf(const Json& value)
{
    QStringList out;
    if (!value.is_array())
        return out;
    out.reserve(static_cast<qsizetype>(value.size()));
    for (const Json& entry : value) {
        if (entry.is_string())
            out.append(json::toQString(entry));
    }
    return out;
}

Json stringsJson(const QStringList& texts)
{
    Json out = Json::array();
    for (const QString& text : texts)
        out.push_back(json::fromQString(text));
    return out;
}

// Written values must never make the JSON writer throw.
Json realJson(double value)
{
    // A bar whose value is infinite or NaN is stored as 0 and so survives reading, where a bar
    // without a finite number is dropped.
    return Json(std::isfinite(value) ? value : 0.0);
}

// Members such as title, links, cells and bars are written for any kind once they hold something;
// frame, image, space, source, question, totals and the toggle state only for the kinds that use
// them. A block that changes kind therefore keeps its texts through saving but loses the settings
// of its former kind.
Json blockToJson(const PageBlock& block, int depth)
{
    Json out = Json::object();
    out["id"] = json::fromQString(block.id);
    out["k"] = toName(block.kind).toStdString();
    if (!block.title.isEmpty())
        out["t"] = json::fromQString(block.title);
    if (!block.body.isEmpty())
        out["b"] = json::fromQString(block.body);
    if (!block.links.isEmpty())
        out["l"] = stringsJson(block.links);
    if (!block.checks.isEmpty()) {
        Json checks = Json::array();
        for (const PageBlockCheck& check : block.checks)
            checks.push_back(check.toJson());
        out["c"] = std::move(checks);
    }
    if (!block.cells.isEmpty()) {
        Json rows = Json::array();
        for (const QStringList& row : block.cells)
            rows.push_back(stringsJson(row));
        out["g"] = std::move(rows);
    }
    if (!block.bars.isEmpty()) {
        Json bars = Json::array();
        for (const PageBlockBar& bar : block.bars)
            bars.push_back(bar.toJson());
        out["r"] = std::move(bars);
    }
    if (block.hidden)
        out["h"] = true;
    // Below the nesting limit nothing would read back, so nothing is written.
    if (!block.children.isEmpty() && depth < PageBlock::kMaxDepth) {
        Json children = Json::array();
        for (const PageBlock& child : block.children)
            children.push_back(blockToJson(child, depth + 1));
        out["ch"] = std::move(children);
    }
    const PageBlockKind kind = block.kind;
    if (kind == PageBlockKind::frame) {
        Json frame = block.frame.toJson();
        if (!frame.empty())
            out["f"] = std::move(frame);
    }
    if (kind == PageBlockKind::image) {
        Json image = block.image.toJson();
        if (!image.empty())
            out["im"] = std::move(image);
    }
    // The default space and values that JSON cannot express, such as infinity, are left out.
    if (kind == PageBlockKind::spacer && block.space != PageBlock::kDefaultSpace && std::isfinite(block.space))
        out["sp"] = block.space;
    if ((PageBlockKindX::isChart(kind) || kind == PageBlockKind::synced) && !block.sourceId.isEmpty())
        out["src"] = json::fromQString(block.sourceId);
    if (kind == PageBlockKind::question && block.question != QuestionType::text)
        out["qt"] = toName(block.question).toStdString();
    if (kind == PageBlockKind::table && block.totals)
        out["tt"] = true;
    if (block.grow)
        out["x"] = true;
    // Written only as false: a missing "ex" leaves a toggle at the state a new block starts with.
    if (kind == PageBlockKind::toggle && !block.expanded)
        out["ex"] = false;
    return out;
}

// Only an object with a text "id" becomes a block; everything else in it may be missing or wrong.
// Members whose key is missing keep the value a new PageBlock has, and unknown keys are skipped,
// so they are gone once the page is written again.
std::optional<PageBlock> blockFromJson(const Json& value, int depth)
{
    if (!value.is_object())
        return std::nullopt;
    const auto idIt = value.find("id");
    if (idIt == value.end() || !idIt->is_string())
        return std::nullopt;

    PageBlock block;
    block.id = json::toQString(*idIt);
    // One pass over the members: every present key is read, whatever the kind.
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (key == "k") {
            // A kind that is present but unknown or not a text reads as heading, through
            // PageBlockKindX::parse.
            block.kind = PageBlockKindX::parse(textOf(v));
        } else if (key == "t") {
            block.title = textOf(v).value_or(QString());
        } else if (key == "b") {
            block.body = textOf(v).value_or(QString());
        } else if (key == "l") {
            block.links = stringsOf(v);
        } else if (key == "c") {
            if (v.is_array()) {
                for (const Json& entry : v) {
                    if (auto check = PageBlockCheck::fromJson(entry))
                        block.checks.append(std::move(*check));
                }
            }
        } else if (key == "g") {
            if (v.is_array()) {
                block.cells.reserve(static_cast<qsizetype>(v.size()));
                for (const Json& row : v)
                    block.cells.append(stringsOf(row));
            }
        } else if (key == "r") {
            if (v.is_array()) {
                for (const Json& entry : v) {
                    if (auto bar = PageBlockBar::fromJson(entry))
                        block.bars.append(std::move(*bar));
                }
            }
        } else if (key == "h") {
            block.hidden = v.is_boolean() && v.get<bool>();
        } else if (key == "ch") {
            // Matches the limit in blockToJson: a block at depth kMaxDepth is kept, its children
            // are not read. This also bounds the recursion for deeply nested input.
            if (v.is_array() && depth < PageBlock::kMaxDepth) {
                for (const Json& entry : v) {
                    if (auto child = blockFromJson(entry, depth + 1))
                        block.children.append(std::move(*child));
                }
            }
        } else if (key == "f") {
            block.frame = PageFrame::fromJson(v);
        } else if (key == "im") {
            block.image = PageImage::fromJson(v);
        } else if (key == "sp") {
            const auto d = finiteOf(v);
            // Finite numbers are held within 4 to 300, so 2 becomes 4 and 1000 becomes 300;
            // anything else gives the default space.
            block.space = d ? std::clamp(*d, 4.0, 300.0) : PageBlock::kDefaultSpace;
        } else if (key == "src") {
            block.sourceId = textOf(v).value_or(QString());
        } else if (key == "qt") {
            block.question = QuestionTypeX::parse(textOf(v));
        } else if (key == "tt") {
            block.totals = v.is_boolean() && v.get<bool>();
        } else if (key == "x") {
            block.grow = v.is_boolean() && v.get<bool>();
        } else if (key == "ex") {
            block.expanded = !(v.is_boolean() && !v.get<bool>());
        }
    }
    return block;
}

// Adds the block itself before its children, so the list comes out in reading order and
// descendants() starts with the block it is called on.
void collectDescendants(const PageBlock& block, QList<PageBlock>& out)
{
    out.append(block);
    for (const PageBlock& child : block.children)
        collectDescendants(child, out);
}

} // namespace

// ---- names -------------------------------------------------------------------

QString toName(PageBlockKind kind) { return nameIn(kKindNames, kind); }
QString toName(PageBlockGroup group) { return nameIn(kGroupNames, group); }
QString toName(QuestionType type) { return nameIn(kQuestionNames, type); }
QString toName(FrameDirection direction) { return nameIn(kDirectionNames, direction); }
QString toName(FrameAlign align) { return nameIn(kAlignNames, align); }
QString toName(PageImageFit fit) { return nameIn(kFitNames, fit); }

// Built on first use and shared afterwards. The casts rely on the kinds being numbered from 0 to
// kCount - 1 without gaps.
const QList<PageBlockKind>& PageBlockKindX::all()
{
    static const QList<PageBlockKind> kinds = [] {
        QList<PageBlockKind> out;
        for (int i = 0; i < kCount; ++i)
            out.append(static_cast<PageBlockKind>(i));
        return out;
    }();
    return kinds;
}

std::optional<PageBlockKind> PageBlockKindX::fromName(QStringView name)
{
    if (const auto i = indexIn(kKindNames, name))
        return static_cast<PageBlockKind>(*i);
    return std::nullopt;
}

// No name and an unknown name both give heading, so a block of an unfamiliar kind keeps its title
// and body but is written back as a heading.
PageBlockKind PageBlockKindX::parse(const std::optional<QString>& name)
{
    if (!name)
        return PageBlockKind::heading;
    return fromName(*name).value_or(PageBlockKind::heading);
}

// Indexes the table directly, so kind has to be a declared one; label() has the same condition,
// while toName gives an empty text.
PageBlockGroup PageBlockKindX::group(PageBlockKind kind)
{
    return kKindGroups[static_cast<std::size_t>(kind)];
}

// Used here for writing "src", for isLinked and for the first bar in blankPageBlock; a new chart
// kind has to be added by hand.
bool PageBlockKindX::isChart(PageBlockKind kind)
{
    switch (kind) {
    case PageBlockKind::chart:
    case PageBlockKind::chartLine:
    case PageBlockKind::chartPie:
    case PageBlockKind::progress:
    case PageBlockKind::stats:
        return true;
    default:
        return false;
    }
}

bool PageBlockKindX::isPlacement(PageBlockKind kind)
{
    return group(kind) == PageBlockGroup::page;
}

QString PageBlockKindX::label(PageBlockKind kind)
{
    return QString::fromUtf8(kKindLabels[static_cast<std::size_t>(kind)]);
}

QuestionType QuestionTypeX::parse(const std::optional<QString>& name)
{
    if (!name)
        return QuestionType::text;
    if (const auto i = indexIn(kQuestionNames, QStringView(*name)))
        return static_cast<QuestionType>(*i);
    return QuestionType::text;
}

IdSource randomIds()
{
    // system() is asked once, when the lambda is made; the lambda then holds on to that source for
    // all its calls.
    return [source = UuidSource::system()] { return source->v4(); };
}

// ---- small records -------------------------------------------------------------

Json PageBlockCheck::toJson() const
{
    Json out = Json::object();
    // The text is written even when empty, as fromJson refuses a check without "t"; done is
    // written only when true.
    out["t"] = json::fromQString(text);
    if (done)
        out["d"] = true;
    return out;
}

std::optional<PageBlockCheck> PageBlockCheck::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto t = value.find("t");
    if (t == value.end() || !t->is_string())
        return std::nullopt;
    PageBlockCheck check;
    check.text = json::toQString(*t);
    const auto d = value.find("d");
    check.done = d != value.end() && d->is_boolean() && d->get<bool>();
    return check;
}

Json PageBlockBar::toJson() const
{
    Json out = Json::object();
    out["l"] = json::fromQString(label);
    out["v"] = realJson(value);
    return out;
}

std::optional<PageBlockBar> PageBlockBar::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto l = value.find("l");
    const auto v = value.find("v");
    if (l == value.end() || v == value.end() || !l->is_string())
        return std::nullopt;
    // An empty label is enough, but a value given as text, like "12", drops the bar.
    const auto number = finiteOf(*v);
    if (!number)
        return std::nullopt;
    return PageBlockBar{json::toQString(*l), *number};
}

// Each value skipped here has to be what fromJson assumes for a missing key: gap 10, padding,
// radius and both colours 0, wrap true. Changing one side alone would alter stored frames on the
// next read.
Json PageFrame::toJson() const
{
    Json out = Json::object();
    if (direction == FrameDirection::row)
        out["d"] = "row";
    if (gap != 10 && std::isfinite(gap))
        out["g"] = gap;
    if (padding != 0 && std::isfinite(padding))
        out["p"] = padding;
    if (align != FrameAlign::stretch)
        out["a"] = toName(align).toStdString();
    if (!wrap)
        out["w"] = false;
    if (fill != 0)
        out["bg"] = fill;
    if (radius != 0 && std::isfinite(radius))
        out["r"] = radius;
    if (border != 0)
        out["bd"] = border;
    return out;
}

PageFrame PageFrame::fromJson(const Json& value)
{
    PageFrame frame;
    if (!value.is_object())
        return frame;
    // A missing key reads as this null, which the readers below turn into their fallback. It lives
    // outside the lambda because at() returns a reference.
    static const Json kNull;
    const auto at = [&](const char* key) -> const Json& {
        const auto it = value.find(key);
        return it == value.end() ? kNull : *it;
    };
    if (const auto i = indexIn(kDirectionNames, at("d")))
        frame.direction = static_cast<FrameDirection>(*i);
    // Out-of-range numbers are pulled to the nearest bound rather than refused: a gap of 250 gives
    // 200, -5 gives 0, and a text gives 10.
    frame.gap = clampDouble(at("g"), 10, 200);
    frame.padding = clampDouble(at("p"), 0, 200);
    if (const auto i = indexIn(kAlignNames, at("a")))
        frame.align = static_cast<FrameAlign>(*i);
    const Json& w = at("w");
    frame.wrap = w.is_boolean() ? w.get<bool>() : true;
    frame.fill = colorOr(at("bg"));
    frame.radius = clampDouble(at("r"), 0, 64);
    frame.border = colorOr(at("bd"));
    return frame;
}

bool PageImage::hasPicture() const
{
    return !isBlank(path);
}

Json PageImage::toJson() const
{
    Json out = Json::object();
    if (!path.isEmpty())
        out["p"] = json::fromQString(path);
    if (fit == PageImageFit::cover)
        out["f"] = "cover";
    if (height != 0 && std::isfinite(height))
        out["h"] = height;
    return out;
}

PageImage PageImage::fromJson(const Json& value)
{
    PageImage image;
    if (!value.is_object())
        return image;
    if (const auto p = value.find("p"); p != value.end())
        image.path = textOf(*p).value_or(QString());
    if (const auto f = value.find("f"); f != value.end() && f->is_string() && f->get_ref<const Json::string_t&>() == "cover")
        image.fit = PageImageFit::cover;
    if (const auto h = value.find("h"); h != value.end()) {
        const auto d = finiteOf(*h);
        // Zero and negative heights give 0, which toJson leaves out; only positive ones are held
        // within 40 to 900, so 20 becomes 40.
        image.height = d && *d > 0 ? std::clamp(*d, 40.0, 900.0) : 0;
    }
    return image;
}

// ---- blocks ------------------------------------------------------------------

Json PageBlock::toJson() const
{
    return blockToJson(*this, 0);
}

std::optional<PageBlock> PageBlock::fromJson(const Json& value, int depth)
{
    return blockFromJson(value, depth);
}

QList<PageBlock> PageBlock::descendants() const
{
    QList<PageBlock> out;
    collectDescendants(*this, out);
    return out;
}

PageBlock PageBlock::replaceDescendant(const QString& targetId,
                                       const std::function<PageBlock(const PageBlock&)>& change) const
{
    // The search stops at a match, so blocks inside the changed one are not visited, while matches
    // in other branches are changed too. The block itself may be the match.
    if (id == targetId)
        return change(*this);
    if (children.isEmpty())
        return *this;
    PageBlock copy = *this;
    for (PageBlock& child : copy.children)
        child = child.replaceDescendant(targetId, change);
    return copy;
}

// Looks at children only, so the block itself stays even if its id matches. A matching child goes
// with all that is below it; the others are rebuilt in their order.
PageBlock PageBlock::removeDescendant(const QString& targetId) const
{
    PageBlock copy = *this;
    copy.children.clear();
    for (const PageBlock& child : children) {
        if (child.id != targetId)
            copy.children.append(child.removeDescendant(targetId));
    }
    return copy;
}

// Emptiness depends on the kind: a divider or frame never is, a question counts by its title, a
// picture by its path, files, clips and embeds by their first link. For the default case one entry
// is enough, even a blank one, so the blank checklist from blankPageBlock is not empty.
bool PageBlock::isEmpty() const
{
    switch (kind) {
    case PageBlockKind::divider:
    case PageBlockKind::signature:
    case PageBlockKind::spacer:
    case PageBlockKind::frame:
    case PageBlockKind::toggle:
        return false;
    case PageBlockKind::question:
        return isBlank(title);
    case PageBlockKind::image:
        return isBlank(image.path);
    case PageBlockKind::file:
    case PageBlockKind::voiceClip:
    case PageBlockKind::embed:
        return links.isEmpty() || isBlank(links.first());
    case PageBlockKind::synced:
        return isBlank(sourceId);
    default:
        return cells.isEmpty() && bars.isEmpty() && checks.isEmpty() && links.isEmpty() && isBlank(title)
            && isBlank(body);
    }
}

bool PageBlock::isLinked() const
{
    return PageBlockKindX::isChart(kind) && !sourceId.isEmpty();
}

int PageBlock::rowCount() const
{
    return static_cast<int>(cells.size());
}

int PageBlock::columnCount() const
{
    // The first row sets the width; normalizedCells squares the others to it.
    return cells.isEmpty() ? 0 : static_cast<int>(cells.first().size());
}

QList<QStringList> PageBlock::normalizedCells() const
{
    QList<QStringList> out;
    if (cells.isEmpty())
        return out;
    const qsizetype columns = cells.first().size();
    out.reserve(cells.size());
    for (const QStringList& row : cells) {
        // Longer rows are cut and shorter ones filled with empty texts: rows of 3, 2 and 4 cells
        // all come out with 3. The stored cells stay as they are.
        QStringList squared = row.mid(0, columns);
        while (squared.size() < columns)
            squared.append(QString());
        out.append(std::move(squared));
    }
    return out;
}

// ---- lists and defaults --------------------------------------------------------

std::optional<QString> encodePageBlocks(const QList<PageBlock>& blocks)
{
    if (blocks.isEmpty())
        return std::nullopt;
    Json out = Json::array();
    for (const PageBlock& block : blocks)
        out.push_back(block.toJson());
    return json::writeQ(out);
}

QList<PageBlock> decodePageBlocks(const QString& text)
{
    QList<PageBlock> out;
    if (text.isEmpty())
        return out;
    // Errors from json::parse on broken text pass to the caller, while valid JSON of another shape
    // gives no blocks.
    const Json parsed = json::parse(text);
    // A page's content comes as the bare list or as the layout object that
    // holds the list under "b".
    const Json* list = &parsed;
    if (parsed.is_object()) {
        const auto b = parsed.find("b");
        if (b == parsed.end())
            return out;
        list = &*b;
    }
    const Json& value = *list;
    if (!value.is_array())
        return out;
    out.reserve(static_cast<qsizetype>(value.size()));
    for (const Json& entry : value) {
        if (auto block = PageBlock::fromJson(entry, 0))
            out.append(std::move(*block));
    }
    return out;
}

QString defaultPageText(const IdSource& nextId)
{
    return encodePageBlocks(defaultPageBlocks(nextId)).value_or(QString());
}

QList<PageBlock> defaultPageBlocks(const IdSource& nextId)
{
    const auto make = [&](PageBlockKind kind) {
        PageBlock block;
        block.id = nextId();
        block.kind = kind;
        return block;
    };
    // The calls to nextId follow this order, so ids counting from 1 would give title 1, frame 2,
    // notes 3, checklist 4, canvas 5 and board 6.
    PageBlock title = make(PageBlockKind::pageTitle);
    PageBlock frame = make(PageBlockKind::frame);
    PageBlock notes = make(PageBlockKind::pageNotes);
    PageBlock checklist = make(PageBlockKind::pageChecklist);
    PageBlock canvas = make(PageBlockKind::pageCanvas);
    PageBlock board = make(PageBlockKind::pageBoard);
    // Notes and checklist sit inside the frame, so the page has four top-level blocks and six in
    // all. The frame is filled before it is copied into the returned list; later changes would
    // miss it.
    frame.children = {notes, checklist};
    return {title, frame, canvas, board};
}

PageBlock blankPageBlock(PageBlockKind kind, const IdSource& nextId)
{
    PageBlock block;
    block.id = nextId();
    block.kind = kind;
    // Checklists, link lists, bullets, numbered lists and charts start with one blank entry; other
    // kinds, tables included, get none here.
    switch (kind) {
    case PageBlockKind::checklist:
        block.checks = {PageBlockCheck{}};
        break;
    case PageBlockKind::links:
    case PageBlockKind::bullets:
    case PageBlockKind::numbered:
        block.links = {QString()};
        break;
    default:
        if (PageBlockKindX::isChart(kind))
            block.bars = {PageBlockBar{}};
        break;
    }
    return block;
}

} // namespace tavrin::models
