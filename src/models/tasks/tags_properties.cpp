/*
 * Reads and writes a task's tags and named properties as JSON text, and infers from its values
 * what kind a property column holds. Decoding and encoding both pass through a clean step that
 * normalizes names, drops empty and repeated ones and sorts by code unit, so the order of the
 * input does not change the stored text. Inference tries the narrow readings first and falls back
 * to select or text. The TaskBlockX functions apply the decoders to a stored block.
 */
#include "models/tasks/tags_properties.h"

#include "data/tables.h"
#include "models/tasks/task_name_table.h"
#include "platform/base/errors.h"
#include "platform/text/number_text.h"
#include "platform/time/date_time.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace tavrin::models {

using json::Json;

namespace {

const detail::NameTable<PropertyKind, 7> kPropertyKinds{
    "PropertyKind", {"text", "number", "date", "checkbox", "url", "select", "relation"}};

// Tags are plain ASCII, so an accented or non-Latin letter acts as a separator: "Café au lait"
// becomes "caf-au-lait". A tag without a single a-z or 0-9 becomes empty, and clean drops it.
bool isTagChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Plain UTF-16 code-unit order, whatever QString's own comparison does.
bool unitsLess(const QString& a, const QString& b)
{
    // Through views: QString::utf16() would rewrite a literal in place.
    const QStringView x(a), y(b);
    return std::lexicographical_compare(x.utf16(), x.utf16() + x.size(), y.utf16(), y.utf16() + y.size());
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\u2028' || u == u'\u2029';
}

// Expects lower-cased text. The empty text is among the words so that blank rows do not keep a
// column from being a checkbox. asCheck in rollups.cpp reads the same cells for the done figure,
// so the two sets of words must stay alike.
bool isCheckWord(const QString& lower)
{
    static const QSet<QString> words{
        QStringLiteral("yes"), QStringLiteral("y"),  QStringLiteral("true"),  QStringLiteral("done"),
        QStringLiteral("x"),   QString(QChar(0x2713)), QStringLiteral("1"),
        QStringLiteral("no"),  QStringLiteral("n"),  QStringLiteral("false"), QStringLiteral("todo"),
        QString(),             QStringLiteral("0")};
    return words.contains(lower);
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool readsAsHexInteger(QStringView text)
{
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        text = text.mid(1);
    // At least one digit must follow "0x". The x must be lower case while the digits may be
    // either: "-0x1F" reads, "0X1F" does not.
    if (text.size() < 3 || text[0] != u'0' || text[1] != u'x')
        return false;
    return std::all_of(text.begin() + 2, text.end(), [](QChar c) { return isHexDigit(c.unicode()); });
}

// The block-link token of task links in text: "@[title](id)".
qsizetype countBlockLinks(const QString& text)
{
    // The title may be empty but cannot contain "]"; the id needs at least one character and can
    // contain neither white space nor ")".
    static const QRegularExpression pattern(QStringLiteral(R"(@\[([^\]]*)\]\(([^)\s]+)\))"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    qsizetype count = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

bool readsAsDate(const QString& text) { return DateTime::tryParse(text).has_value(); }

[[noreturn]] void failProperty(const QString& problem)
{
    throw FormatError(QStringLiteral("property: ") + problem);
}

// The member's text; nothing when it is missing or null.
std::optional<QString> textMember(const Json& obj, std::string_view key)
{
    const Json* v = json::member(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_string())
        failProperty(QLatin1Char('"') + QString::fromLatin1(key.data(), qsizetype(key.size()))
                     + QStringLiteral("\" is not a text"));
    return json::toQString(*v);
}

} // namespace

// ---- tags ----

namespace TaskTag {

QString normalize(QStringView text)
{
    const QString lower = text.trimmed().toString().toLower();
    // Every character outside a-z and 0-9 is either a separator (space, "_",
    // "-") or becomes one; a run of separators is one "-", none at the ends.
    QString out;
    out.reserve(lower.size());
    // A separator is only remembered, then written before the next kept character. That drops
    // those at the ends and shrinks runs to one: "Big -- Idea!" gives "big-idea".
    bool pendingDash = false;
    for (const QChar c : lower) {
        if (isTagChar(c.unicode())) {
            if (pendingDash && !out.isEmpty())
                out.append(QLatin1Char('-'));
            pendingDash = false;
            out.append(c);
        } else {
            pendingDash = true;
        }
    }
    // The text is ASCII by now, so a cut at any index cannot split a character.
    if (out.size() > kMaxLength) {
        out.truncate(kMaxLength);
        // A tag ending in "-" would lose it on the next read.
        while (out.endsWith(QLatin1Char('-')))
            out.chop(1);
    }
    return out;
}

QStringList clean(const QStringList& tags)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& tag : tags) {
        QString normal = normalize(tag);
        // Repeats are looked for after normalizing, so "Big Idea" and "big-idea" are one tag.
        if (normal.isEmpty() || seen.contains(normal))
            continue;
        seen.insert(normal);
        out.append(std::move(normal));
    }
    std::sort(out.begin(), out.end(), unitsLess);
    return out;
}

QStringList decode(const QString& text)
{
    if (text.isEmpty())
        return {};
    const std::optional<Json> value = json::tryParse(text);
    if (!value || !value->is_array())
        return {};
    QStringList texts;
    for (const Json& element : *value) {
        // Elements of another type are skipped, and the rest of the array is still used.
        if (element.is_string())
            texts.append(json::toQString(element));
    }
    return clean(texts);
}

QString encode(const QStringList& tags)
{
    Json array = Json::array();
    // Cleaning here lets callers pass tags as typed; what is written is always normalized, unique
    // and sorted.
    for (const QString& tag : clean(tags))
        array.push_back(json::fromQString(tag));
    return json::writeQ(array);
}

QStringList parseInput(QStringView text)
{
    QStringList pieces;
    qsizetype start = 0;
    // The loop runs one step past the last character so that the final piece, which no comma
    // follows, is taken too. The end test comes first and keeps text[i] in range. Empty pieces, as
    // in "a,,b" or between "\r" and "\n", are dropped by clean.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u',' || isLineBreak(text[i])) {
            pieces.append(text.mid(start, i - start).toString());
            start = i + 1;
        }
    }
    return clean(pieces);
}

} // namespace TaskTag

// ---- properties ----

QString TaskProperty::normalizeName(QStringView name)
{
    const QString lower = name.trimmed().toString().toLower();
    QString out;
    out.reserve(lower.size());
    bool inSpace = false;
    for (const QChar c : lower) {
        // Tabs and line breaks count as spaces too, so "Due \t Date" gives "due date".
        if (c.isSpace()) {
            if (!inSpace)
                out.append(QLatin1Char(' '));
            inSpace = true;
        } else {
            out.append(c);
            inSpace = false;
        }
    }
    if (out.size() > kMaxNameLength) {
        qsizetype cut = kMaxNameLength;
        // A cut between the two halves of a surrogate pair would leave a broken character, so it
        // moves back by one unit. out[cut] exists because the text is longer than the limit.
        if (out[cut - 1].isHighSurrogate() && out[cut].isLowSurrogate())
            --cut;
        out.truncate(cut);
        // A final space would be trimmed on the next read, giving the same
        // property two names.
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
    }
    return out;
}

std::optional<TaskProperty> TaskProperty::fromJson(const Json& value)
{
    if (!value.is_object())
        failProperty(QStringLiteral("not a JSON object"));
    // Both members are checked before the name decides, so a wrong-kind
    // value always raises.
    const std::optional<QString> rawName = textMember(value, "name");
    const std::optional<QString> rawValue = textMember(value, "value");
    QString name = normalizeName(rawName.value_or(QString()));
    // A missing, null or blank name gives nothing instead of an error, unlike a member of the
    // wrong type.
    if (name.isEmpty())
        return std::nullopt;
    return TaskProperty{std::move(name), rawValue.value_or(QString()).trimmed()};
}

Json TaskProperty::toJson() const
{
    Json obj = Json::object();
    obj["name"] = json::fromQString(name);
    obj["value"] = json::fromQString(value);
    return obj;
}

QList<TaskProperty> TaskProperty::clean(const QList<TaskProperty>& properties)
{
    QHash<QString, QString> byName;
    for (const TaskProperty& property : properties) {
        QString name = normalizeName(property.name);
        if (name.isEmpty())
            continue;
        // insert replaces an earlier value, so the last of several properties with the same
        // normalized name wins: "Cost" with 1 followed by "cost " with 2 leaves "cost" with 2.
        byName.insert(std::move(name), property.value.trimmed());
    }
    QList<TaskProperty> out;
    out.reserve(byName.size());
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        out.append(TaskProperty{it.key(), it.value()});
    // QHash hands out its entries in no fixed order, so without the sort the same properties could
    // be stored as different texts. Names are unique here, so there are no ties.
    std::sort(out.begin(), out.end(),
              [](const TaskProperty& a, const TaskProperty& b) { return unitsLess(a.name, b.name); });
    return out;
}

QList<TaskProperty> TaskProperty::decode(const QString& text)
{
    if (text.isEmpty())
        return {};
    const std::optional<Json> value = json::tryParse(text);
    if (!value || !value->is_array())
        return {};
    QList<TaskProperty> read;
    for (const Json& element : *value) {
        if (!element.is_object())
            continue;
        // Elements that are not objects were passed over above, but an object whose name or value
        // is not a text makes fromJson throw, and that ends the whole decode.
        if (std::optional<TaskProperty> property = fromJson(element))
            read.append(std::move(*property));
    }
    return clean(read);
}

QString TaskProperty::encode(const QList<TaskProperty>& properties)
{
    Json array = Json::array();
    for (const TaskProperty& property : clean(properties))
        array.push_back(property.toJson());
    return json::writeQ(array);
}

// ---- inferred kinds ----

QString toName(PropertyKind value) { return kPropertyKinds.name(value); }
QString toDebugText(PropertyKind value) { return kPropertyKinds.debugText(value); }

namespace PropertyKindX {
std::optional<PropertyKind> tryFromName(QStringView name) { return kPropertyKinds.find(name); }
} // namespace PropertyKindX

bool readsAsNumber(QStringView text)
{
    return readStrictDecimal(text).has_value() || readsAsHexInteger(text);
}

bool _looksLikeUrl(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    const bool web = scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Both parts are needed: a bare host name has no scheme, and a "mailto:" link has the wrong
    // one.
    return web && !url.host().isEmpty();
}

PropertyKind inferPropertyKind(const QStringList& values)
{
    // trimmed keeps the blanks for the checkbox test, which accepts them; the other tests look at
    // filled alone.
    QStringList trimmed;
    trimmed.reserve(values.size());
    QStringList filled;
    for (const QString& value : values) {
        trimmed.append(value.trimmed());
        if (!trimmed.constLast().isEmpty())
            filled.append(trimmed.constLast());
    }
    // A column of blanks has to stop here, since blanks count as check words and it would
    // otherwise come out as a checkbox.
    if (filled.isEmpty())
        return PropertyKind::text;

    // The order of the tests matters: "1"/"0" is a checkbox before a number,
    // and a number is never a date.
    if (std::all_of(trimmed.cbegin(), trimmed.cend(), [](const QString& v) { return isCheckWord(v.toLower()); }))
        return PropertyKind::checkbox;
    const auto all = [&filled](auto test) { return std::all_of(filled.cbegin(), filled.cend(), test); };
    if (all([](const QString& v) { return readsAsNumber(v); }))
        return PropertyKind::number;
    // The column is not all numbers by now, but single values may still be, so each is tested
    // again before it may count as a date.
    if (all([](const QString& v) { return !readsAsNumber(v) && readsAsDate(v); }))
        return PropertyKind::date;
    if (all([](const QString& v) { return countBlockLinks(v) == 1; }))
        return PropertyKind::relation;
    if (all([](const QString& v) { return _looksLikeUrl(v); }))
        return PropertyKind::url;

    QSet<QString> distinct;
    for (const QString& v : filled)
        distinct.insert(v.toLower());
    // A select needs at least one repeated value, ignoring case, and no more than 12 different
    // ones. "Open", "open", "Closed" has 2 distinct of 3 filled and is a select; "Open", "Closed"
    // has 2 of 2 and stays text.
    if (distinct.size() <= 12 && distinct.size() < filled.size())
        return PropertyKind::select;
    return PropertyKind::text;
}

// Applies the tests of inferPropertyKind to a single value, which the caller must have trimmed.
// Several results can hold at once, as "1" is both a check word and a number, but a number is
// never also marked as a date.
PropertyValueTests propertyValueTests(const QString& trimmed)
{
    PropertyValueTests out;
    out.checkWord = isCheckWord(trimmed.toLower());
    if (trimmed.isEmpty())
        return out;
    out.number = readsAsNumber(trimmed);
    out.date = !out.number && readsAsDate(trimmed);
    // A link needs "@[" and a scheme needs ":": most values are spared the
    // pattern and the URL parser.
    out.relation = trimmed.contains(QLatin1String("@[")) && countBlockLinks(trimmed) == 1;
    out.url = trimmed.contains(u':') && _looksLikeUrl(trimmed);
    return out;
}

} // namespace tavrin::models

namespace tavrin::models::TaskBlockX {

QStringList tags(const data::TaskBlock& block) { return TaskTag::decode(block.tagsJson); }

QList<TaskProperty> properties(const data::TaskBlock& block) { return TaskProperty::decode(block.propertiesJson); }

std::optional<TaskProperty> property(const data::TaskBlock& block, QStringView name)
{
    // The name is normalized like the stored ones, so "Due  Date" finds "due date". A blank name
    // finds nothing, because clean drops properties without a name.
    const QString key = TaskProperty::normalizeName(name);
    // The stored text is decoded anew on each call, so to look up several names it is cheaper to
    // call properties once and search that list.
    for (const TaskProperty& p : properties(block)) {
        if (p.name == key)
            return p;
    }
    return std::nullopt;
}

} // namespace tavrin::models::TaskBlockX
