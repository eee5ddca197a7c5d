/*
 * Holds the list of days as local midnights and moves it to and from its stored text. Recording
 * brings each date to local midnight, sorts, drops repeats and cuts the oldest; decoding sorts but
 * leaves repeats in, and a later recording removes them. Encoding keeps the order it is given.
 */
#include "models/habits/show_up_days.h"

#include "platform/text/json.h"

#include <algorithm>

namespace tavrin::models {

namespace {

DateTime localDate(const DateTime& time) { return time.toLocal().dateOnly(); }

bool earlier(const DateTime& a, const DateTime& b) { return a.isBefore(b); }

// The calendar date as written in an ISO 8601 text, at local midnight: the
// zone of a date-time text does not move its date.
std::optional<DateTime> writtenDate(const QString& text)
{
    // The whole text has to parse first, so a good date followed by rubbish is refused before the
    // date part is looked at.
    const std::optional<DateTime> parsed = DateTime::tryParse(text);
    if (!parsed)
        return std::nullopt;
    // In "2024-03-05T23:30:00Z" the cut falls at 10 and "2024-03-05" is read alone; converting the
    // full moment would give 6 March in a zone east of UTC. Without a separator the whole text is
    // used.
    qsizetype cut = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'T' || c == u't' || c == u' ') {
            cut = i;
            break;
        }
    }
    if (const std::optional<DateTime> date = DateTime::tryParse(QStringView(text).left(cut)))
        return localDate(*date);
    return localDate(*parsed);
}

} // namespace

QList<DateTime> recordShowUpDay(const QList<DateTime>& days, const DateTime& at)
{
    QList<DateTime> out;
    out.reserve(days.size() + 1);
    for (const DateTime& day : days)
        out.append(localDate(day));
    out.append(localDate(at));
    // Has to come before the unique step, which only compares neighbours, and before the trim,
    // which takes the front as the oldest.
    std::sort(out.begin(), out.end(), earlier);
    out.erase(std::unique(out.begin(), out.end(),
                          [](const DateTime& a, const DateTime& b) { return a.isAtSameMomentAs(b); }),
              out.end());
    if (out.size() > kMaxShowUpDays)
        out.remove(0, out.size() - kMaxShowUpDays);
    return out;
}

QString encodeShowUpDays(const QList<DateTime>& days)
{
    json::Json array = json::Json::array();
    for (const DateTime& day : days)
        array.push_back(json::fromQString(day.toLocal().toDateKey()));
    return json::writeQ(array);
}

QList<DateTime> decodeShowUpDays(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    const std::optional<json::Json> value = json::tryParse(*text);
    if (!value || !value->is_array())
        return {};
    QList<DateTime> out;
    for (const json::Json& element : *value) {
        if (!element.is_string())
            continue;
        if (const std::optional<DateTime> day = writtenDate(json::toQString(element)))
            out.append(*day);
    }
    std::stable_sort(out.begin(), out.end(), earlier);
    return out;
}

} // namespace tavrin::models
