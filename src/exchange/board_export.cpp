/*
 * Turns the board's items and connections into one Markdown text. buildBoardMarkdown sorts a copy
 * of the items into reading order, gives each a title through boardItemTitle, and writes a section
 * per item with its body and its links to others. The titles are worked out for the whole board
 * first, because a section may name an item that comes later. Nothing is written to disk here; the
 * caller gets the string.
 */
#include "exchange/board_export.h"

#include "models/board/board_kinds.h"
#include "platform/time/date_time.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tavrin::exchange {

namespace {

using data::BoardConnection;
using data::BoardItem;
using models::BoardItemKind;

// The first line, trimmed, cut to 57 units and an ellipsis past 60; the cut
// never parts a surrogate pair.
QString firstLine(const QString& content)
{
    const QString trimmed = content.trimmed();
    // Without a line break indexOf gives -1, and left(-1) returns the whole string.
    QString line = trimmed.left(trimmed.indexOf(QLatin1Char('\n'))).trimmed();
    if (line.size() <= 60)
        return line;
    // A line of 60 units stays whole, while one of 61 becomes 57 and the ellipsis. If the unit at
    // index 56 opens a surrogate pair, the cut drops to 56.
    qsizetype cut = 57;
    if (line[cut - 1].isHighSurrogate())
        --cut;
    return line.left(cut) + QStringLiteral("\u2026");
}

// Splits at both kinds of slash, whichever system the path came from: "C:\pics\cat.png" gives
// "cat.png". A path that ends in a slash gives an empty string, so callers need a fallback.
QString lastSegment(const QString& content)
{
    const QStringList parts = content.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return parts.isEmpty() ? QString() : parts.last();
}

QString slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

QString boardItemTitle(const BoardItem& item)
{
    const QString label = item.label.trimmed();
    if (!label.isEmpty())
        return label;
    switch (models::BoardItemKindX::parse(item.kind)) {
    case BoardItemKind::image: {
        const QString name = lastSegment(item.content);
        return name.isEmpty() ? QStringLiteral("Image") : name;
    }
    case BoardItemKind::link: {
        // An address without a scheme, such as "example.com", parses as a path with no host and
        // gets the title "Link".
        const QString host = QUrl(item.content).host();
        return host.isEmpty() ? QStringLiteral("Link") : host;
    }
    case BoardItemKind::note:
        return item.content.trimmed().isEmpty() ? QStringLiteral("Untitled note") : firstLine(item.content);
    case BoardItemKind::task:
        return QStringLiteral("Task");
    case BoardItemKind::file: {
        const QString name = lastSegment(item.content);
        return name.isEmpty() ? QStringLiteral("File") : name;
    }
    case BoardItemKind::section:
        return QStringLiteral("Section");
    case BoardItemKind::comment:
        return item.content.trimmed().isEmpty() ? QStringLiteral("Comment") : firstLine(item.content);
    }
    return label;
}

QString buildBoardMarkdown(const QList<BoardConnection>& connections, const QList<BoardItem>& items)
{
    QStringList out{QStringLiteral("---"), QStringLiteral("exported: ") + DateTime::now().toIso8601(),
                    QStringLiteral("items: %1").arg(items.size()),
                    QStringLiteral("connections: %1").arg(connections.size()), QStringLiteral("---"), QString(),
                    QStringLiteral("# Moodboard"), QString()};
    if (items.isEmpty()) {
        out.append(QStringLiteral("_Nothing on the board yet._"));
        return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    QList<BoardItem> ordered = items;
    // Items count as one row when y falls in the same band of 200, so small differences in height
    // do not upset the order from left to right. Items at (300, 150), (100, 190) and (0, 210) come
    // out as second, first, third.
    const auto rowOf = [](const BoardItem& i) { return std::trunc(i.y / 200.0); };
    // Being stable, the sort keeps items with the same row and x in the order they were given.
    std::stable_sort(ordered.begin(), ordered.end(), [&rowOf](const BoardItem& a, const BoardItem& b) {
        const double ra = rowOf(a), rb = rowOf(b);
        return ra != rb ? ra < rb : a.x < b.x;
    });
    // Also serves as the set of known items: a connection whose other end is not in it gets no
    // line below, though the count in the front matter includes it.
    QHash<QString, QString> titles;
    for (const BoardItem& item : items)
        titles.insert(item.id, boardItemTitle(item));
    // A connection labelled "needs" that leads to "Plan" reads "- → Plan _(needs)_".
    const auto labelled = [](const QString& line, const BoardConnection& c) {
        const QString label = c.label.trimmed();
        return label.isEmpty() ? line : line + QStringLiteral(" _(") + label + QStringLiteral(")_");
    };

    for (const BoardItem& item : ordered) {
        const QString title = titles.value(item.id);
        out.append(QStringLiteral("## ") + title);
        out.append(QString());
        const QString content = item.content.trimmed();
        switch (models::BoardItemKindX::parse(item.kind)) {
        case BoardItemKind::image:
            out.append(QStringLiteral("![") + title + QStringLiteral("](") + slashed(item.content) + QLatin1Char(')'));
            break;
        case BoardItemKind::link:
            out.append(QLatin1Char('<') + item.content + QLatin1Char('>'));
            break;
        case BoardItemKind::note:
            if (!content.isEmpty())
                out.append(content);
            break;
        case BoardItemKind::task:
            out.append(QStringLiteral("Task reference: `") + item.content + QLatin1Char('`'));
            break;
        case BoardItemKind::file:
            out.append(QStringLiteral("File: `") + slashed(item.content) + QLatin1Char('`'));
            break;
        case BoardItemKind::section:
            break;
        case BoardItemKind::comment:
            if (!content.isEmpty())
                out.append(QStringLiteral("> ") + content);
            break;
        }
        // Two passes put the outgoing connections before the incoming ones. A connection between
        // two listed items thus appears twice in the document, once in each section, and one from
        // an item to itself appears twice in the same section.
        QStringList links;
        for (const BoardConnection& c : connections) {
            if (c.fromItemId == item.id && titles.contains(c.toItemId))
                links.append(labelled(QStringLiteral("- \u2192 ") + titles.value(c.toItemId), c));
        }
        for (const BoardConnection& c : connections) {
            if (c.toItemId == item.id && titles.contains(c.fromItemId))
                links.append(labelled(QStringLiteral("- \u2190 ") + titles.value(c.fromItemId), c));
        }
        if (!links.isEmpty()) {
            out.append(QString());
            out.append(QStringLiteral("**Connected to:**"));
            out.append(links);
        }
        out.append(QString());
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace tavrin::exchange
