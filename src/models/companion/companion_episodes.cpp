/*
 * Reads, writes and updates the companion's episodes and taught routines as short-key JSON.
 * Decoding goes through one shared template that asks each type's fromJson for an item and drops
 * the entries that yield nothing, while a FormatError passes straight through and ends the whole
 * decode. The updating functions work on copies, so a caller must store the returned list for a
 * change to last. Their limits drop entries from the front, which makes list order, not the stored
 * times, decide what counts as oldest. Apart from a per-thread text cache used when writing
 * episodes, no state is kept between calls.
 */
#include "models/companion/companion_episodes.h"

#include "models/companion/record_json.h"
#include "models/tasks/task_name_table.h"
#include "platform/base/errors.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace tavrin::models {

using json::Json;

namespace {

// The names carry no enumerator beside them, so their order must match EpisodeKind and the count
// must grow with it. They are also what is stored under "k": after a rename, entries saved under
// the old name would no longer be recognised and would be skipped.
const detail::NameTable<EpisodeKind, 17> kKinds{
    "EpisodeKind",
    {"taskCompleted", "taskMissed", "taughtKnowledge", "taughtRoutine", "correctedKnowledge", "skillAcquired",
     "rankedUp", "correctedRoutine", "selfReportedCompletion", "selfReportedStart", "selfReportedProgress",
     "claimMismatch", "executionMismatch", "actionRecovered", "experienceApplied", "knowledgeContradiction",
     "sourceChanged"}};

// Gives messages such as: CompanionEpisode: "t" is not a text.
[[noreturn]] void wrongKind(const char* record, const char* key, const char* expected)
{
    throw FormatError(QString::fromLatin1(record) + QStringLiteral(": \"") + QLatin1String(key) +
                      QStringLiteral("\" is not ") + QLatin1String(expected));
}

// Missing or null: nothing. A text: the text. Anything else: FormatError.
std::optional<QString> optionalText(const Json& obj, const char* key, const char* record)
{
    const Json* v = detail::given(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(record, key, "a text");
    return json::toQString(*v);
}

// Missing or null: nothing. A list: the list. Anything else: FormatError.
const Json* optionalList(const Json& obj, const char* key, const char* record)
{
    const Json* v = detail::given(obj, key);
    if (v && !v->is_array())
        wrongKind(record, key, "a list");
    return v;
}

// Missing or null: the fallback. A whole-number-sized number: truncated.
// Anything else: FormatError.
qint64 wholeNumber(const Json& obj, const char* key, qint64 fallback, const char* record)
{
    const Json* v = detail::given(obj, key);
    if (!v)
        return fallback;
    const std::optional<qint64> n = detail::truncatedInteger(*v);
    if (!n)
        wrongKind(record, key, "a whole number");
    return *n;
}

// A list value, or the JSON text of one.
std::optional<Json> listValue(const Json& value)
{
    // Text is unwrapped one level only: a string holding a list is accepted, a string holding
    // another string is not. Text that does not parse gives nothing and does not throw.
    if (value.is_string()) {
        std::optional<Json> parsed = json::tryParse(json::toQString(value));
        if (parsed && parsed->is_array())
            return parsed;
        return std::nullopt;
    }
    if (value.is_array())
        return value;
    return std::nullopt;
}

template <typename T>
QList<T> decodeEach(const Json& value)
{
    QList<T> out;
    const std::optional<Json> list = listValue(value);
    if (!list)
        return out;
    // Kept items stay in their stored order. Of three entries with an unreadable second one, the
    // result holds the first and third.
    for (const Json& element : *list) {
        if (std::optional<T> item = T::fromJson(element))
            out.append(std::move(*item));
    }
    return out;
}

template <typename T>
Json encodeEach(const QList<T>& items)
{
    Json out = Json::array();
    for (const T& item : items)
        out.push_back(item.toJson());
    return out;
}

} // namespace

QString toName(EpisodeKind kind) { return kKinds.name(kind); }
std::optional<EpisodeKind> EpisodeKindX::tryFromName(QStringView name) { return kKinds.find(name); }

// ---- CompanionEpisode ----

std::optional<CompanionEpisode> CompanionEpisode::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> kindName = json::stringAt(value, "k");
    const std::optional<EpisodeKind> kind = kindName ? kKinds.find(*kindName) : std::nullopt;
    // Read before the kind and subject are judged, so a "t" of the wrong type throws even when the
    // entry would otherwise have been skipped.
    const QString timeText = optionalText(value, "t", "CompanionEpisode").value_or(QString());
    const std::optional<DateTime> time = DateTime::tryParse(timeText);
    const std::optional<QString> subject = json::stringAt(value, "s");
    if (!kind || !subject || !time)
        return std::nullopt;
    CompanionEpisode e;
    e.kind = *kind;
    e.subject = *subject;
    // Read only once the entry is known to be good: a wrong-typed "d" or "ti" on an entry of
    // unknown kind is skipped with it and does not fail the record.
    e.detail = optionalText(value, "d", "CompanionEpisode");
    e.ti = optionalText(value, "ti", "CompanionEpisode");
    e.time = *time;
    return e;
}

Json CompanionEpisode::toJson() const
{
    Json out = Json::object();
    out["k"] = json::fromQString(toName(kind));
    out["s"] = json::fromQString(subject);
    // An absent optional is left out instead of written as null. An empty text that is present is
    // still written, so the two stay distinct.
    if (detail)
        out["d"] = json::fromQString(*detail);
    if (ti)
        out["ti"] = json::fromQString(*ti);
    out["t"] = json::fromQString(time.toIso8601());
    return out;
}

QList<CompanionEpisode> CompanionEpisodes::decodeAll(const Json& value) { return decodeEach<CompanionEpisode>(value); }

Json CompanionEpisodes::encodeAll(const QList<CompanionEpisode>& episodes) { return encodeEach(episodes); }

QString CompanionEpisodes::encodeText(const QList<CompanionEpisode>& episodes)
{
    // Every completion writes the whole record again, up to kMaxEpisodes of
    // them: the episodes written last keep their text, by time, on each
    // thread, and the list is only joined.
    struct Written {
        CompanionEpisode episode;
        QString text;
    };
    thread_local QHash<qint64, Written> written;
    // The limit is checked once per call, before the loop, so the cache can pass 800 entries
    // during a call and is emptied at the start of the next.
    if (written.size() > 4 * kMaxEpisodes)
        written.clear();
    QString out;
    out.reserve(episodes.size() * 96);
    out.append(QLatin1Char('['));
    for (const CompanionEpisode& e : episodes) {
        const qint64 key = e.time.microsecondsSinceEpoch();
        auto it = written.find(key);
        // The time alone does not identify an episode, as two may share a microsecond and
        // consolidate() gives a summary the time of the episode it replaces. The full comparison
        // makes a cached text count only for an equal episode; otherwise the slot is overwritten.
        if (it == written.end() || !(it->episode == e))
            it = written.insert(key, Written{e, json::writeQ(e.toJson())});
        // The opening bracket makes the size 1, so the first episode gets no comma and each later
        // one does.
        if (out.size() > 1)
            out.append(QLatin1Char(','));
        out.append(it->text);
    }
    out.append(QLatin1Char(']'));
    return out;
}

QList<CompanionEpisode> CompanionEpisodes::record(const QList<CompanionEpisode>& episodes,
                                                  const CompanionEpisode& episode)
{
    QList<CompanionEpisode> out = episodes;
    out.append(episode);
    // Removes the whole excess, not just one entry: a list that arrives with 230 episodes becomes
    // 231 and loses its first 31.
    if (out.size() > kMaxEpisodes)
        out.remove(0, out.size() - kMaxEpisodes);
    return out;
}

// ---- CompanionReflection ----

QList<CompanionEpisode> CompanionReflection::consolidate(const QList<CompanionEpisode>& episodes)
{
    using Key = std::pair<int, QString>;
    std::map<Key, std::pair<qsizetype, qsizetype>> groups; // count, index of the last member
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        auto& group = groups[Key(int(episodes[i].kind), episodes[i].subject)];
        ++group.first;
        group.second = i;
    }
    QList<CompanionEpisode> out;
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        const CompanionEpisode& e = episodes[i];
        const auto& [count, last] = groups[Key(int(e.kind), e.subject)];
        if (count <= 4) {
            out.append(e);
            continue;
        }
        if (i != last)
            continue;
        // Only kind, subject, time and the built detail are set, so the last member's `ti` is not
        // carried over. A summary is an ordinary episode: a later pass counts it as one, so it and
        // four newer members make "x5".
        CompanionEpisode summary;
        summary.kind = e.kind;
        summary.subject = e.subject;
        summary.time = e.time;
        QString detail = QLatin1Char('x') + QString::number(count);
        if (e.detail)
            detail += QString::fromUtf8(" \xE2\x80\x94 most recently: ") + *e.detail;
        summary.detail = detail;
        out.append(summary);
    }
    return out;
}

// ---- RoutineStep ----

std::optional<RoutineStep> RoutineStep::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> text = json::stringAt(value, "t");
    // Trimming serves only the blank test; the text is stored with its outer spaces.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    RoutineStep s;
    s.text = *text;
    // An offset that gives no integer becomes 0, and a duration that gives none or is not positive
    // becomes 15, so a "d" of 0 or -5 reads as 15. Neither throws, unlike a "g" that is not a
    // list.
    if (const Json* o = json::member(value, "o"))
        s.start = detail::truncatedInteger(*o).value_or(0);
    if (const Json* d = json::member(value, "d")) {
        const std::optional<qint64> minutes = detail::truncatedInteger(*d);
        s.minutes = minutes && *minutes > 0 ? *minutes : 15;
    }
    if (const Json* g = optionalList(value, "g", "RoutineStep")) {
        for (const Json& item : *g) {
            // Items that are not texts are passed over one by one; the rest of the list is kept.
            if (item.is_string())
                s.g.append(json::toQString(item));
        }
    }
    return s;
}

Json RoutineStep::toJson() const
{
    Json out = Json::object();
    out["t"] = json::fromQString(text);
    out["o"] = start;
    out["d"] = minutes;
    if (!g.isEmpty()) {
        Json list = Json::array();
        for (const QString& item : g)
            list.push_back(json::fromQString(item));
        out["g"] = std::move(list);
    }
    return out;
}

// ---- CompanionRoutine ----

std::optional<CompanionRoutine> CompanionRoutine::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> name = json::stringAt(value, "n");
    if (!name || name->trimmed().isEmpty())
        return std::nullopt;
    CompanionRoutine r;
    r.name = *name;
    if (const Json* steps = optionalList(value, "s", "CompanionRoutine")) {
        for (const Json& item : *steps) {
            if (std::optional<RoutineStep> step = RoutineStep::fromJson(item))
                r.steps.append(std::move(*step));
        }
    }
    // Checked before "g" and "r" are read, so a wrong type in those throws only for a routine that
    // has a name and a usable step.
    if (r.steps.isEmpty())
        return std::nullopt;
    // Raises a stored 0 or negative count to 1, which keeps the rule that g is at least 1.
    r.g = std::max<qint64>(1, wholeNumber(value, "g", 1, "CompanionRoutine"));
    r.r = wholeNumber(value, "r", 0, "CompanionRoutine");
    return r;
}

Json CompanionRoutine::toJson() const
{
    Json out = Json::object();
    out["n"] = json::fromQString(name);
    out["r"] = r;
    // Leaving out 1 loses nothing, because fromJson falls back to 1 when "g" is missing.
    if (g != 1)
        out["g"] = g;
    out["s"] = encodeEach(steps);
    return out;
}

QList<CompanionRoutine> CompanionRoutine::decodeAll(const Json& value) { return decodeEach<CompanionRoutine>(value); }
Json CompanionRoutine::encodeAll(const QList<CompanionRoutine>& routines) { return encodeEach(routines); }

std::optional<CompanionRoutine> CompanionRoutine::from(const QString& name, const QList<RoutineStep>& steps)
{
    // merge() and isCorrection() compare names exactly, so this folding is what lets "  Morning
    // Run " and "morning run" meet as one routine. Names handed to those two need the same form.
    const QString routineName = name.trimmed().toLower();
    if (routineName.isEmpty() || steps.isEmpty())
        return std::nullopt;
    QList<RoutineStep> sorted = steps;
    // Sorting comes before the cut, so the steps kept are the earliest 20, not the first 20 given.
    // Steps with equal starts keep the order they were given in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RoutineStep& a, const RoutineStep& b) { return a.start < b.start; });
    if (sorted.size() > kMaxSteps)
        sorted.resize(kMaxSteps);
    // The earliest start becomes zero: starts of 480, 495 and 450 sort to 450, 480, 495 and are
    // stored as 0, 30, 45. The list cannot be empty here, since empty steps were turned away
    // above.
    const qint64 first = sorted.first().start;
    CompanionRoutine r;
    r.name = routineName;
    for (RoutineStep step : sorted) {
        step.start -= first;
        r.steps.append(std::move(step));
    }
    return r;
}

QList<CompanionRoutine> CompanionRoutine::merge(const QList<CompanionRoutine>& routines,
                                                const CompanionRoutine& routine)
{
    CompanionRoutine toStore = routine;
    const auto found = std::find_if(routines.cbegin(), routines.cend(),
                                    [&routine](const CompanionRoutine& r) { return r.name == routine.name; });
    // The count continues from the stored routine and the incoming g is ignored: a stored 3
    // becomes 4. At the largest qint64 it stays put, because adding one would overflow. A routine
    // with a new name keeps the r and g it came with.
    if (found != routines.cend()) {
        toStore.r = 0;
        toStore.g = found->g < std::numeric_limits<qint64>::max() ? found->g + 1 : found->g;
    }
    QList<CompanionRoutine> out;
    for (const CompanionRoutine& r : routines) {
        if (r.name != routine.name)
            out.append(r);
    }
    // Appending after the old entry is left out moves a retaught routine to the end, so it becomes
    // the last to be dropped. With 24 other routines stored, the list reaches 25 and loses its
    // first.
    out.append(toStore);
    if (out.size() > kMaxRoutines)
        out.remove(0, out.size() - kMaxRoutines);
    return out;
}

// Has to be asked with the list from before merge(): afterwards the name is in the list whether or
// not the routine was new.
bool CompanionRoutine::isCorrection(const QList<CompanionRoutine>& routines, const QString& name)
{
    return std::any_of(routines.cbegin(), routines.cend(), [&name](const CompanionRoutine& r) { return r.name == name; });
}

} // namespace tavrin::models
