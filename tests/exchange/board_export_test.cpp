/*
 * Checks the Markdown text made from a board's items and connections, and the title each item gets
 * there. Small helpers build items and connections, and the whole output is compared as one
 * string, so any change in spacing, order or wording shows up. The clock is fixed because the
 * header holds the time of export.
 */
#include "exchange/board_export.h"
#include "platform/time/clock.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::exchange;
using data::BoardConnection;
using data::BoardItem;

namespace {

// All items are equal in size, so only x and y can decide their order.
BoardItem item(const char* id, const char* kind, const QString& content, double x, double y, const char* label = "")
{
    BoardItem i;
    i.id = QString::fromUtf8(id);
    i.kind = QString::fromUtf8(kind);
    i.content = content;
    i.label = QString::fromUtf8(label);
    i.x = x;
    i.y = y;
    i.width = 100;
    i.height = 100;
    return i;
}

// The id joins both ends, as "n" and "i" give "ni", so it is unique as long as no two connections
// share the same ends.
BoardConnection link(const char* from, const char* to, const char* label = "")
{
    BoardConnection c;
    c.id = QString::fromUtf8(from) + QString::fromUtf8(to);
    c.fromItemId = QString::fromUtf8(from);
    c.toItemId = QString::fromUtf8(to);
    c.label = QString::fromUtf8(label);
    return c;
}

class BoardMarkdownTest : public ::testing::Test {
protected:
    ScopedClock clock{DateTime::local(2025, 3, 7, 9, 30)};
};

TEST_F(BoardMarkdownTest, ItemsRowByRowWithTheirConnections)
{
    // Heights 150 and 199 fall in one row, read by x: 300, 500, 900. Height 200 starts the next
    // row, so the link follows the task although its x is 0.
    const QList<BoardItem> items{
        item("n", "note", QStringLiteral("  Idea\nmore  "), 300, 199),
        item("i", "image", QStringLiteral("C:\\pics\\sun.png"), 500, 150),
        item("l", "link", QStringLiteral("https://example.org/a"), 0, 200),
        item("t", "task", QStringLiteral("task-1"), 900, 150, " Launch "),
        item("f", "file", QStringLiteral("/docs/"), 50, 400),
        item("s", "section", QString(), 60, 400),
        item("c", "comment", QStringLiteral(" Why?\nBecause "), 70, 400),
        item("e", "note", QStringLiteral("   "), 80, 400),
        item("u", "weird", QStringLiteral("Stored kind that names nothing"), 90, 400),
    };
    // Nothing has the id "gone", so that connection counts among the three in the header but is
    // listed under no item. The others appear at both ends, with an arrow for the direction.
    const QList<BoardConnection> connections{link("n", "i", " leads "), link("l", "n"), link("n", "gone")};
    EXPECT_EQ(buildBoardMarkdown(connections, items),
              QStringLiteral("---\nexported: 2025-03-07T09:30:00.000\nitems: 9\nconnections: 3\n---\n\n# Moodboard\n\n"
                             "## Idea\n\nIdea\nmore\n\n**Connected to:**\n- \u2192 sun.png _(leads)_\n- \u2190 example.org\n\n"
                             "## sun.png\n\n![sun.png](C:/pics/sun.png)\n\n**Connected to:**\n- \u2190 Idea _(leads)_\n\n"
                             "## Launch\n\nTask reference: `task-1`\n\n"
                             "## example.org\n\n<https://example.org/a>\n\n**Connected to:**\n- \u2192 Idea\n\n"
                             "## File\n\nFile: `/docs/`\n\n"
                             "## Section\n\n\n"
                             "## Why?\n\n> Why?\nBecause\n\n"
                             "## Untitled note\n\n\n"
                             "## Stored kind that names nothing\n\nStored kind that names nothing\n\n"));
    // The connection is still counted when there are no items.
    EXPECT_EQ(buildBoardMarkdown({link("a", "b")}, {}),
              QStringLiteral("---\nexported: 2025-03-07T09:30:00.000\nitems: 0\nconnections: 1\n---\n\n# Moodboard\n\n"
                             "_Nothing on the board yet._\n"));
}

TEST_F(BoardMarkdownTest, TitlesOfItemsWithoutALabel)
{
    const QString sixty(60, QLatin1Char('a'));
    // The emoji takes two UTF-16 units, which makes 56 + 2 + 4 = 62. A cut after 57 would split
    // it, so the title stops at 56.
    const QString emoji = QString(56, QLatin1Char('b')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("cccc");
    // Sixty characters stay whole, while 61 become 57 and an ellipsis. A path that ends in a
    // separator has no file name, and a blank label counts as none, so both fall back to the name
    // of the kind.
    const struct {
        BoardItem item;
        QString title;
    } cases[] = {
        {item("a", "note", sixty + QStringLiteral("\nnext"), 0, 0), sixty},
        {item("a", "note", sixty + QLatin1Char('z'), 0, 0), QString(57, QLatin1Char('a')) + QStringLiteral("\u2026")},
        {item("a", "comment", emoji, 0, 0), QString(56, QLatin1Char('b')) + QStringLiteral("\u2026")},
        {item("a", "image", QStringLiteral("a/b\\"), 0, 0), QStringLiteral("Image")},
        {item("a", "link", QStringLiteral("not a url"), 0, 0), QStringLiteral("Link")},
        {item("a", "file", QStringLiteral("x\\y\\report.pdf"), 0, 0), QStringLiteral("report.pdf")},
        {item("a", "task", QStringLiteral("id"), 0, 0), QStringLiteral("Task")},
        {item("a", "comment", QStringLiteral(" "), 0, 0), QStringLiteral("Comment")},
        {item("a", "link", QStringLiteral("x"), 0, 0, "  "), QStringLiteral("Link")},
    };
    // The content is printed on failure because all the cases share one id.
    for (const auto& c : cases)
        EXPECT_EQ(boardItemTitle(c.item), c.title) << c.item.content.toStdString();
}

} // namespace
