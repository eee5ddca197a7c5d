/*
 * Builds an iCalendar text with one event per scheduled task, earliest start first. Free text is
 * escaped first and folded second, so that the folding counts the characters that are really
 * written. The lines are gathered without endings and joined with CRLF at the end, while the
 * breaks inside a folded line are put in by the folding itself.
 */
#include "exchange/export_service.h"

#include "platform/time/clock.h"

#include <QStringList>

namespace tavrin::exchange {

using data::TaskBlock;

namespace {

QString escapeText(QString s)
{
    // A raw carriage return would end the line for most readers, cutting
    // the text or starting a property of its own.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Backslashes are doubled before the steps below add their own, which would otherwise be
    // doubled as well: a,b becomes a\,b and not a\\,b.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char(','), QStringLiteral("\\,"));
    s.replace(QLatin1Char(';'), QStringLiteral("\\;"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return s;
}

// A piece of at most max units from from, one shorter when it would end
// between the halves of a surrogate pair.
qsizetype pieceLength(const QString& s, qsizetype from, qsizetype max)
{
    qsizetype n = std::min(max, s.size() - from);
    // The test for n > 1 keeps a piece from shrinking to nothing, so a loop that steps by the
    // result still moves on.
    if (from + n < s.size() && n > 1 && s.at(from + n - 1).isHighSurrogate())
        --n;
    return n;
}

} // namespace

QString ExportService::_icsFold(const QString& line)
{
    if (line.size() <= 75)
        return line;
    qsizetype at = pieceLength(line, 0, 75);
    QString out = line.left(at);
    while (at < line.size()) {
        // Later pieces are one unit shorter because the leading blank counts toward the 75: a line
        // of 160 plain characters is cut into 75, 74 and 11.
        const qsizetype n = pieceLength(line, at, 74);
        out += QStringLiteral("\r\n ") + line.mid(at, n);
        at += n;
    }
    return out;
}

QString ExportService::_icsDateTime(const DateTime& t)
{
    const auto f = t.fields();
    return QStringLiteral("%1%2%3T%4%5%6")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'))
        .arg(f.hour, 2, 10, QLatin1Char('0'))
        .arg(f.minute, 2, 10, QLatin1Char('0'))
        .arg(f.second, 2, 10, QLatin1Char('0'));
}

QString ExportService::buildIcs(const QList<TaskBlock>& tasks)
{
    // Taken once, so that all events of an export carry the same stamp. The Z marks it as UTC; the
    // start and end below are local times and go without it.
    const QString stamp = _icsDateTime(Clock::current().now().toUtc()) + QLatin1Char('Z');
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:-//Tavrin//Timeline Export//EN"), QStringLiteral("CALSCALE:GREGORIAN")};
    for (const auto& b : byStart(tasks)) {
        if (b.unscheduled)
            continue;
        const QString title = b.title.trimmed();
        const QString description = b.description.trimmed();
        lines << QStringLiteral("BEGIN:VEVENT");
        lines << _icsFold(QStringLiteral("UID:") + b.id + QStringLiteral("@tavrix"));
        lines << QStringLiteral("DTSTAMP:") + stamp;
        lines << QStringLiteral("DTSTART:") + _icsDateTime(b.start.toLocal());
        lines << QStringLiteral("DTEND:") + _icsDateTime(b.end.toLocal());
        lines << _icsFold(QStringLiteral("SUMMARY:") +
                          escapeText(title.isEmpty() ? QStringLiteral("Untitled") : title));
        if (!description.isEmpty())
            lines << _icsFold(QStringLiteral("DESCRIPTION:") + escapeText(description));
        lines << QStringLiteral("END:VEVENT");
    }
    lines << QStringLiteral("END:VCALENDAR");
    // Joining leaves the last line open, so its CRLF is added by hand.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace tavrin::exchange
