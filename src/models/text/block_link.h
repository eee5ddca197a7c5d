#pragma once

// Links to tasks inside text, and the other text helper of quick capture.
//
// A link token is "@[title](id)": an at sign, the title in square brackets
// and the id in round brackets, with nothing between them.

#include <QList>
#include <QString>
#include <QStringList>

QT_FORWARD_DECLARE_CLASS(QRegularExpression)

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

struct BlockLink {
    QString title; // may be empty
    QString id;    // never empty, no ")" and no white space

    bool operator==(const BlockLink&) const = default;

    // Group 1 the title (no "]"), group 2 the id.
    static const QRegularExpression& pattern();
    // "@[title](id)" with "[", "]", "(" and ")" taken out of the title, which
    // is then trimmed and becomes "untitled" when nothing is left.
    static QString token(const QString& title, const QString& id);
    // Every token of the text, left to right.
    static QList<BlockLink> parseAll(const QString& text);
};

// The texts of a task in which links may stand: the description (always,
// also when empty), then the block texts of every page (main page first,
// depth first: title, body, links, check texts, cells, then children), then
// the notes of each additional page. A task whose additional pages cannot be
// read gives its description and main page only.
QStringList linkableTextsOf(const data::TaskBlock& task);

// One recognised phrase of a quick-capture line, in UTF-16 offsets: start
// included, end excluded.
struct CaptureSpan {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const CaptureSpan&) const = default;
};

// The line without its spans (each replaced by a space, overlapping spans
// removed once), without a trailing "on", "at" or "from", with white space
// collapsed and trimmed. InvalidArgument for a span outside the line or
// ending before it starts.
QString stripCaptureSpans(const QString& line, const QList<CaptureSpan>& spans);

} // namespace tavrin::models
