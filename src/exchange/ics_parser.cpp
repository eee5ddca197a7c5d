/*
 * Turns calendar text into events in one pass. Folded lines are joined first; the scan then
 * gathers the properties of one VEVENT into a hash keyed by upper-case name, and its END line
 * hands that hash to buildEvent, which gives an event, or adds a problem text and gives none.
 * Times come out local, whatever zone they were written in. One zone cache lives for the whole
 * text, so a repeated zone name costs a single lookup.
 */
#include "exchange/ics_parser.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <optional>

namespace tavrin::exchange {

namespace {

using models::IcsEvent;
using models::IcsParseResult;

// One content line: the name and parameter names upper-cased, the value as
// written with its escapes. Parameter values are kept as written too, since
// zone names are case-sensitive; comparisons upper-case them.
struct Property {
    QString name;
    QHash<QString, QString> params;
    QString value;

    QString param(const QString& key) const { return params.value(key); }

    // Cuts at the first colon, so later colons stay in the value.
    // "DTSTART;TZID=Europe/Rome:20240305T090000" gives the name DTSTART, the parameter TZID with
    // Europe/Rome, and the value 20240305T090000. A line with no colon, or with nothing before it,
    // gives none.
    static std::optional<Property> parse(const QString& line)
    {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            return std::nullopt;
        const QStringList pieces = line.left(colon).split(QLatin1Char(';'));
        Property p;
        p.name = pieces.first().toUpper();
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const qsizetype eq = pieces[i].indexOf(QLatin1Char('='));
            if (eq > 0)
                p.params.insert(pieces[i].left(eq).toUpper(), pieces[i].mid(eq + 1));
        }
        p.value = line.mid(colon + 1);
        return p;
    }
};

// A line that starts with a space or tab continues the one before, less that one character:
// "SUMMARY:Team" followed by "  lunch" gives "SUMMARY:Team lunch". Empty lines are dropped in the
// split, so front() has a character to read.
QStringList unfold(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList out;
    for (const QString& line : t.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QChar first = line.front();
        if ((first == QLatin1Char(' ') || first == QLatin1Char('\t')) && !out.isEmpty())
            out.last().append(QStringView(line).mid(1));
        else
            out.append(line);
    }
    return out;
}

// Reads left to right and steps over both characters of a pair, so an escaped backslash followed
// by n stays a backslash and an n, not a line break. A backslash before another character, or at
// the end, is kept.
QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            if (next == QLatin1Char('n') || next == QLatin1Char('N')) {
                out.append(QLatin1Char('\n'));
                ++i;
                continue;
            }
            if (next == QLatin1Char(',') || next == QLatin1Char(';') || next == QLatin1Char('\\')) {
                out.append(next);
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// A minus sign is accepted, so callers check the lower bound as well as the upper.
std::optional<int> number(QStringView digits)
{
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Zones looked up once per text: most files name one or two.
class Zones {
public:
    // The zone of an IANA or Windows name, none for a name the system does
    // not know.
    std::optional<QTimeZone> find(const QString& sent)
    {
        QString name = sent.trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        const auto known = m_seen.constFind(name);
        if (known != m_seen.cend())
            return *known;
        std::optional<QTimeZone> zone;
        const QByteArray id = name.toUtf8();
        if (!id.isEmpty() && QTimeZone::isTimeZoneIdAvailable(id)) {
            zone = QTimeZone(id);
        } else {
            const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id);
            if (!iana.isEmpty() && QTimeZone::isTimeZoneIdAvailable(iana))
                zone = QTimeZone(iana);
        }
        if (zone && !zone->isValid())
            zone.reset();
        // Failed lookups are stored too, as none, so an unknown name is put to the system once.
        m_seen.insert(name, zone);
        return zone;
    }

private:
    QHash<QString, std::optional<QTimeZone>> m_seen;
};

// Reads yyyymmdd, or yyyymmddThhmmss with an optional Z. The Z is tested first and wins over TZID;
// a zone that is not found leaves the digits to be taken as local time. Out-of-range fields give
// none.
std::optional<DateTime> parseDateTime(const Property& p, Zones& zones)
{
    const QString v = p.value.trimmed();
    if (v.size() < 8)
        return std::nullopt;
    const QStringView s(v);
    const auto year = number(s.mid(0, 4));
    const auto month = number(s.mid(4, 2));
    const auto day = number(s.mid(6, 2));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    if (v.size() < 15 || v[8].toUpper() != QLatin1Char('T'))
        return DateTime::local(*year, *month, *day);
    const auto hour = number(s.mid(9, 2));
    const auto minute = number(s.mid(11, 2));
    const auto second = number(s.mid(13, 2));
    if (!hour || !minute || !second || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59 || *second < 0 ||
        *second > 59)
        return std::nullopt;
    if (v.back().toUpper() == QLatin1Char('Z'))
        return DateTime::utc(*year, *month, *day, *hour, *minute, *second).toLocal();
    if (p.params.contains(QStringLiteral("TZID"))) {
        if (const auto zone = zones.find(p.param(QStringLiteral("TZID")))) {
            // A day past the month's end rolls over, as for local times.
            const QDate date = QDate(*year, *month, 1).addDays(*day - 1);
            // The date 20230231 becomes 1 February plus 30 days, which is 3 March.
            const QDateTime there(date, QTime(*hour, *minute, *second), *zone);
            if (there.isValid())
                return DateTime::fromQDateTime(there).toLocal();
        }
    }
    return DateTime::local(*year, *month, *day, *hour, *minute, *second);
}

// A readable start is the one thing an event must have: without it a problem text is added and
// nothing is returned. Other gaps get defaults.
std::optional<IcsEvent> buildEvent(const QHash<QString, Property>& props, QStringList& problems, Zones& zones)
{
    const auto value = [&props](const char* name) -> const Property* {
        const auto it = props.constFind(QLatin1String(name));
        return it == props.cend() ? nullptr : &*it;
    };
    const Property* summaryProp = value("SUMMARY");
    const QString summary = summaryProp ? unescape(summaryProp->value).trimmed() : QString();
    const QString named = summary.isEmpty() ? QStringLiteral("An event") : summary;
    const Property* startProp = value("DTSTART");
    if (!startProp) {
        problems.append(named + QStringLiteral(": no start time"));
        return std::nullopt;
    }
    const auto start = parseDateTime(*startProp, zones);
    if (!start) {
        problems.append(named + QStringLiteral(": unreadable start time"));
        return std::nullopt;
    }
    const bool allDay = startProp->param(QStringLiteral("VALUE")).toUpper() == QLatin1String("DATE");
    std::optional<DateTime> end;
    if (const Property* endProp = value("DTEND"))
        end = parseDateTime(*endProp, zones);
    // A missing or unreadable end is not reported: the event lasts 24 hours when it is all-day,
    // else one hour.
    if (!end)
        end = *start + (allDay ? Duration::fromHours(24) : Duration::fromHours(1));
    // Keeps the end after the start: an event from 10:00 to 10:00 ends at 10:30.
    if (!end->isAfter(*start))
        end = *start + Duration::fromMinutes(30);

    IcsEvent ev;
    const Property* uidProp = value("UID");
    ev.uid = uidProp ? uidProp->value.trimmed() : QString();
    // Made from start and summary, so reading the same event again gives the same uid.
    if (ev.uid.isEmpty())
        ev.uid = QStringLiteral("tavrix-") + start->toIso8601() + QLatin1Char('-') + summary;
    ev.title = summary.isEmpty() ? QStringLiteral("Untitled event") : summary;
    ev.start = *start;
    ev.end = *end;
    if (const Property* d = value("DESCRIPTION"))
        ev.description = unescape(d->value);
    if (const Property* l = value("LOCATION"))
        ev.location = unescape(l->value);
    return ev;
}

} // namespace

IcsParseResult parseIcs(const QString& text)
{
    IcsParseResult result;
    Zones zones;
    // Engaged between BEGIN:VEVENT and its END; lines elsewhere are ignored, and an event still
    // open when the text ends is dropped.
    std::optional<QHash<QString, Property>> event;
    int depth = 0;
    for (const QString& line : unfold(text)) {
        const QString upper = line.toUpper();
        if (!event) {
            if (upper == QLatin1String("BEGIN:VEVENT")) {
                event.emplace();
                depth = 0;
            }
            continue;
        }
        // depth counts the components open inside the event. Without it the DESCRIPTION of a
        // nested VALARM would replace the event's own.
        if (upper == QLatin1String("END:VEVENT") && depth == 0) {
            if (auto ev = buildEvent(*event, result.problems, zones))
                result.events.append(std::move(*ev));
            event.reset();
        } else if (upper.startsWith(QLatin1String("BEGIN:"))) {
            ++depth;
        } else if (upper.startsWith(QLatin1String("END:"))) {
            depth = std::max(0, depth - 1);
        } else if (depth == 0) {
            // A repeated name replaces the earlier property.
            if (auto p = Property::parse(line))
                event->insert(p->name, std::move(*p));
        }
    }
    return result;
}

} // namespace tavrin::exchange
