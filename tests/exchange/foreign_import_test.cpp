/*
 * Feeds small Markdown, CSV and wiki-link samples to the foreign importer and compares what comes
 * out field by field. The first tests call the pure parsing steps directly on strings, with
 * predictable block ids, so they need neither files nor a database. The last two run the full path
 * on real files: bytes are written to a temporary directory, read into ForeignFile values,
 * imported into the fixture's repository, and then checked through the tally, the stored rows and
 * the undo state. Links are resolved against titles, so those tests also check which row a link
 * ends up pointing at.
 */
#include "exchange/foreign_import.h"
#include "models/tasks/tags_properties.h"
#include "models/text/block_link.h"
#include "state/repository/repository_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::exchange;
using models::ImportedPage;
using models::PageBlock;
using models::PageBlockCheck;
using models::PageBlockKind;

namespace {

// Reads Markdown with an id maker that counts b0, b1, b2 and so on, which lets tests predict block
// ids. The maker refers to a counter on this call's stack, so it is usable just while readMarkdown
// runs. The default name supplies the title "Notes" when the text gives none.
ImportedPage read(const QString& text, const QString& name = QStringLiteral("Notes.md"))
{
    int n = 0;
    return ForeignImport::readMarkdown(text, name, [&n] { return QStringLiteral("b%1").arg(n++); });
}

// Reduces a page to its block kinds so that one comparison covers both the order and the number of
// blocks.
QList<PageBlockKind> kinds(const ImportedPage& page)
{
    QList<PageBlockKind> out;
    for (const PageBlock& b : page.blocks)
        out.append(b.kind);
    return out;
}

TEST(ForeignMarkdown, FrontMatterGivesTitleAndTags)
{
    // Mixes both tag forms, both key spellings and CRLF line ends. The inline list gives a and b,
    // with the # dropped; the list under "Tag:" gives c and a repeated a, which is not added
    // twice. "- d" follows "other: x", so it belongs to that key and is no tag. The body then adds
    // e after the front matter's tags.
    const ImportedPage page = read(QStringLiteral("---\r\ntitle: 'Plan'\r\ntags: [a, #b]\r\nTag:\r\n  - \"c\"\r\n- 'a'\r\n"
                                                  "other: x\r\n- d\r\n---\r\nBody #e text\r\n"));
    EXPECT_EQ(page.title, QStringLiteral("Plan"));
    EXPECT_EQ(page.tags, (QStringList{"a", "b", "c", "e"}));
    ASSERT_EQ(page.blocks.size(), 1);
    EXPECT_EQ(page.blocks[0].kind, PageBlockKind::text);
    EXPECT_EQ(page.blocks[0].body, QStringLiteral("Body #e text"));
    // The front matter uses up no id, so the first body block gets b0.
    EXPECT_EQ(page.blocks[0].id, QStringLiteral("b0"));

    // Nothing between the pair, or a closing line past the sixtieth: body.
    EXPECT_EQ(kinds(read(QStringLiteral("---\n---\nx"))),
              (QList<PageBlockKind>{PageBlockKind::divider, PageBlockKind::divider, PageBlockKind::text}));
    QString late = QStringLiteral("---\ntitle: Late\n");
    for (int i = 0; i < 58; ++i)
        late += QStringLiteral("\n");
    late += QStringLiteral("---\n");
    EXPECT_EQ(read(late, QStringLiteral("late.md")).title, QStringLiteral("late"));
    // One blank line fewer moves the closing line to 60, the last place where it still counts.
    QString edge = QStringLiteral("---\ntitle: Edge\n");
    for (int i = 0; i < 57; ++i)
        edge += QStringLiteral("\n");
    edge += QStringLiteral("---\n"); // the sixtieth line
    EXPECT_EQ(read(edge).title, QStringLiteral("Edge"));

    // A quoted blank title leaves the title to the first heading or the file name.
    EXPECT_EQ(read(QStringLiteral("---\ntitle: ''\n---\n# Heading\n")).title, QStringLiteral("Heading"));
    // A title of just a space inside quotes is blank once unquoted, and so is the lone quote mark
    // below. With no heading in the text, both fall back to the file name.
    EXPECT_EQ(read(QStringLiteral("---\ntitle: \" \"\n---\ntext\n")).title, QStringLiteral("Notes"));
    EXPECT_EQ(read(QStringLiteral("---\ntitle: '\n---\ntext\n")).title, QStringLiteral("Notes"));
}

TEST(ForeignMarkdown, BodyLinesBecomeBlocks)
{
    // One sample for the whole line grammar, ordered so that neighbouring lines test where a block
    // ends. The first "#" heading becomes the page title and makes no block, so blocks[0] is the
    // second one.
    const ImportedPage page = read(QString::fromUtf8(
        "# Title\n"
        "# Second\n"
        "### Small\n"
        "- one\n"
        "1. first\n"
        "* two\n"
        "- [x] done\n"
        "+ [ ] open\n"
        "> quoted\n"
        ">plain\n"
        "\n"
        "| a | b |\n"
        "|---|:-:|\n"
        "| 1 | 2 |\n"
        "|3|\n"
        "|\n"
        "***\n"
        "Text ![img](x.png) and ![[embed]] ![b](y) #tag1 #kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk "
        "#mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\n"
        "  indented line   \n"
        "```js  \n"
        "  code();\n"
        "   ```\n"
        "```\n"
        "never closed\n"));
    EXPECT_EQ(page.title, QStringLiteral("Title"));
    EXPECT_EQ(kinds(page), (QList<PageBlockKind>{PageBlockKind::heading, PageBlockKind::subtitle, PageBlockKind::bullets,
                                                 PageBlockKind::numbered, PageBlockKind::checklist, PageBlockKind::quote,
                                                 PageBlockKind::table, PageBlockKind::text, PageBlockKind::divider,
                                                 PageBlockKind::text, PageBlockKind::code, PageBlockKind::code}));
    EXPECT_EQ(page.blocks[0].title, QStringLiteral("Second"));
    EXPECT_EQ(page.blocks[1].title, QStringLiteral("Small"));
    // "* two" comes after the numbered line, yet it joins the bullets block that "- one" opened
    // instead of starting a third list.
    EXPECT_EQ(page.blocks[2].links, (QStringList{"one", "two"}));
    EXPECT_EQ(page.blocks[3].links, QStringList{"first"});
    EXPECT_EQ(page.blocks[4].checks,
              (QList<PageBlockCheck>{{QStringLiteral("done"), true}, {QStringLiteral("open"), false}}));
    EXPECT_EQ(page.blocks[5].body, QStringLiteral("quoted\nplain"));
    // The dashes row under the header is dropped, and the short row "|3|" keeps its single cell
    // without being padded to two.
    EXPECT_EQ(page.blocks[6].cells, (QList<QStringList>{{"a", "b"}, {"1", "2"}, {"3"}}));
    EXPECT_EQ(page.blocks[7].body, QStringLiteral("|")); // a lone bar is text
    // Consecutive text lines share a block. The leading spaces of the second line stay, while its
    // trailing spaces are cut.
    EXPECT_TRUE(page.blocks[9].body.endsWith(QStringLiteral("\n  indented line")));
    EXPECT_EQ(page.blocks[10].title, QStringLiteral("js"));
    // The indented closing fence still ends the block, and the code keeps its own indentation.
    EXPECT_EQ(page.blocks[10].body, QStringLiteral("  code();"));
    // An unclosed fence runs to the end of the text. The sample ends in a newline, so the empty
    // last line is part of the body and leaves the trailing "\n".
    EXPECT_EQ(page.blocks[11].body, QStringLiteral("never closed\n"));
    // The two image links and the embed on the text line are each counted once.
    EXPECT_EQ(page.skippedMedia, 3);
    // A tag of 31 letters is accepted, while the longer run of m's is not.
    EXPECT_EQ(page.tags, (QStringList{"tag1", QString(31, QLatin1Char('k'))}));
    // Ids run without a gap in block order, so lines that merge into an existing block must not
    // draw a new id.
    for (int i = 0; i < page.blocks.size(); ++i)
        EXPECT_EQ(page.blocks[i].id, QStringLiteral("b%1").arg(i));
}

TEST(ForeignMarkdown, TitlesFromFileNames)
{
    // A trailing id is cut when it is a space followed by 32 hex digits in either case: with 31
    // digits, or without the space, the name stays whole. Both slash styles separate folders, just
    // the last extension goes, and a leading dot does not start an extension.
    const struct {
        const char* name;
        const char* title;
    } cases[] = {
        {"Weekly plan 0123456789abcdef0123456789ABCDEF.md", "Weekly plan"},
        {"C:\\notes\\Trip.markdown", "Trip"},
        {"/home/u/.hidden", ".hidden"},
        {"archive.tar.gz", "archive.tar"},
        {"x 0123456789abcdef0123456789abcde.md", "x 0123456789abcdef0123456789abcde"},
        {"no-space0123456789abcdef0123456789abcdef.md", "no-space0123456789abcdef0123456789abcdef"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForeignImport::titleFromFilename(QString::fromUtf8(c.name)), QString::fromUtf8(c.title)) << c.name;
    EXPECT_EQ(read(QStringLiteral("text only"), QStringLiteral("dir/Inbox 0123456789abcdef0123456789abcdef.md")).title,
              QStringLiteral("Inbox"));
}

TEST(ForeignCsv, SplitsQuotesAndRows)
{
    // A doubled quote inside quotes gives one quote mark. A quote in mid-field also opens a quoted
    // stretch, so p"q,r"s is the single field pq,rs. The comma before the last line end yields an
    // empty field, and that line end adds no further row.
    EXPECT_EQ(ForeignImport::splitCsv(QStringLiteral("a,b\r\n\"x\"\"y\",p\"q,r\"s\n\"multi\nline\",\r\n")),
              (QList<QStringList>{{"a", "b"}, {"x\"y", "pq,rs"}, {"multi\nline", ""}}));
    // An unclosed quote takes everything up to the end, comma and newline included.
    EXPECT_EQ(ForeignImport::splitCsv(QStringLiteral("\"open,\nrest")), (QList<QStringList>{{"open,\nrest"}}));
    EXPECT_TRUE(ForeignImport::splitCsv(QString()).isEmpty());

    // The blank header gets its position as a name, and the row of blank cells is dropped. Cells
    // are trimmed, and blank ones are left out of the row's map, so in the first row the empty
    // second "a" does not wipe out the 1.
    const auto table = ForeignImport::readCsv(QStringLiteral("a, ,a\n1,,\n , \n2, y ,3\n"), QStringLiteral("t.csv"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->title, QStringLiteral("t"));
    EXPECT_EQ(table->columns, (QStringList{"a", "Column 2", "a"}));
    ASSERT_EQ(table->rows.size(), 2);
    EXPECT_EQ(table->rows[0], (QHash<QString, QString>{{"a", "1"}}));
    EXPECT_EQ(table->rows[1], (QHash<QString, QString>{{"a", "3"}, {"Column 2", "y"}})); // the later "a" wins
    EXPECT_FALSE(ForeignImport::readCsv(QString(), QStringLiteral("e.csv")));
}

TEST(ForeignWikiLinks, TargetsInTheIndexBecomeTokens)
{
    // Keys are lower-case titles, and each value holds the id and the title as written, which
    // becomes the label when a link has none.
    const ForeignImport::TitleIndex index{{QStringLiteral("plan"), {QStringLiteral("t1"), QStringLiteral("Plan")}}};
    PageBlock text;
    text.kind = PageBlockKind::text;
    // The first link shows spaces trimmed, the heading after # dropped and the label after the bar
    // used. The embed and the unknown title must come through unchanged.
    text.body = QStringLiteral("See [[ Plan #Goals | the plan ]], [[plan]], ![[Plan]] and [[Other]].");
    PageBlock list;
    list.kind = PageBlockKind::checklist;
    list.checks = {{QStringLiteral("do [[Plan]]"), false}};
    list.cells = {{QStringLiteral("[[Plan|p]]")}};
    // Puts links in a checklist item, a table cell and a child block, so the resolver has to walk
    // all three and not just the body.
    list.children = {text};
    const auto out = ForeignImport::resolveWikiLinks({text, list}, index);
    const QString plan = models::BlockLink::token(QStringLiteral("Plan"), QStringLiteral("t1"));
    const QString body = QStringLiteral("See ") + models::BlockLink::token(QStringLiteral("the plan"), QStringLiteral("t1")) +
        QStringLiteral(", ") + plan + QStringLiteral(", ![[Plan]] and [[Other]].");
    EXPECT_EQ(out[0].body, body);
    EXPECT_EQ(out[1].checks[0].text, QStringLiteral("do ") + plan);
    EXPECT_EQ(out[1].cells[0][0], models::BlockLink::token(QStringLiteral("p"), QStringLiteral("t1")));
    EXPECT_EQ(out[1].children[0].body, body);
    EXPECT_EQ(ForeignImport::resolveWikiLinks({text}, {}), QList<PageBlock>{text});
}

TEST(ImportTallyText, DescribesWhatCameIn)
{
    // The five counts are, in order, pages, tables, rows, unreadable files and images left behind.
    // When nothing came in, the images are not mentioned, as the {0, 0, 0, 3, 4} case shows.
    const struct {
        ImportTally tally;
        const char* text;
    } cases[] = {
        {{}, "nothing to import in those files."},
        {{0, 0, 0, 2, 0}, "nothing came in \u2014 2 file(s) couldn't be read."},
        {{0, 0, 0, 3, 4}, "nothing came in \u2014 3 file(s) couldn't be read."},
        {{1, 0, 0, 0, 0}, "imported 1 page(s), all unscheduled."},
        {{2, 0, 0, 0, 3},
         "imported 2 page(s), all unscheduled. 3 image(s) stayed behind \u2014 only the text travels."},
        {{0, 2, 5, 0, 0}, "imported 2 table(s) with 5 row(s), all unscheduled."},
        {{2, 1, 1, 1, 3},
         "imported 2 page(s) and 1 table(s) with 1 row(s), all unscheduled. 3 image(s) stayed behind \u2014 only the "
         "text travels. 1 file(s) couldn't be read."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.tally.describe(), QString::fromUtf8(c.text));
}

// Adds a temporary directory to the repository fixture, so that imports start from real files on
// disk.
class ForeignImportRunTest : public test::RepoTest {
protected:
    // Takes raw bytes, not text, so that tests can store content which is not valid UTF-8.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    ForeignFile readFile(const QString& path) { return wait(readForeignFile(path)); }
    QTemporaryDir dir;
};

TEST_F(ForeignImportRunTest, PagesTablesAndLinksAreStored)
{
    put(QStringLiteral("old"), at(9), at(10)); // "Task old", an older task of another title
    // This older task has the imported page's title but for case. The link in Notes.md must still
    // go to the page that arrives in the same import.
    auto same = block(QStringLiteral("older-plan"), at(11), at(12));
    same.title = QStringLiteral("plan");
    put(same);
    const QList<ForeignFile> files{
        readFile(file(QStringLiteral("Plan.md"), "# Plan\nGoals ![a](b.png)\n")),
        readFile(file(QStringLiteral("Notes.md"), "See [[Plan#Goals|the plan]] and [[Task old]].\n")),
        readFile(file(QStringLiteral("People.CSV"), "Name,Role\nAda,Lead\nBo,\n")),
        readFile(file(QStringLiteral("blank.md"), "  \n\n")),
        readFile(file(QStringLiteral("empty.csv"), "Name,Role\n")),
        readFile(file(QStringLiteral("binary.md"), QByteArray("\x89PNG\r\n\x1a\n\xff\xfe", 10))),
        readFile(file(QStringLiteral("nul.md"), QByteArray("text\0more", 9))),
        readFile(dir.filePath(QStringLiteral("missing.md"))),
    };
    EXPECT_EQ(files[0].name, QStringLiteral("Plan.md"));
    // Invalid UTF-8, a NUL byte and a missing file all give a file without text instead of an
    // exception, so one bad choice does not stop the others.
    for (int i : {5, 6, 7})
        EXPECT_FALSE(files[i].text) << files[i].name.toStdString();

    const ImportTally tally = wait(importForeignFiles(repo, files));
    // The 4 covers the three files without text and one of the two that hold no content (blank.md
    // and empty.csv); the other is not counted, and neither stores a row. The 1 is the image in
    // Plan.md.
    EXPECT_EQ(tally, (ImportTally{2, 1, 2, 4, 1}));

    // The page's id is made during the import, so it is looked up by title. The comparison is
    // case-sensitive, which keeps the older "plan" out.
    QString planId, notesBody;
    int tables = 0;
    for (const auto& r : rows()) {
        if (r.title == QLatin1String("Plan"))
            planId = r.id;
        if (r.title == QLatin1String("Notes"))
            notesBody = models::decodePageBlocks(r.pageBlocksJson.value_or(QString())).value(0).body;
        tables += r.title == QLatin1String("People");
    }
    ASSERT_FALSE(planId.isEmpty());
    EXPECT_EQ(tables, 1);
    // The first link points at a page of this import and the second at a task that was already
    // stored, so both must be in the index. The heading part "#Goals" is lost.
    EXPECT_EQ(notesBody, QStringLiteral("See @[the plan](%1) and @[Task old](old).").arg(planId));
    // Two pages, the collection and its two rows, and the two tasks put above.
    EXPECT_EQ(rows().size(), 7);
}

TEST_F(ForeignImportRunTest, UnreadableFilesStoreNothing)
{
    // The length is given because the bytes contain a NUL, where a plain C string would end.
    const QList<ForeignFile> files{readFile(file(QStringLiteral("photo.md"), QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10))),
                                   ForeignFile{QStringLiteral("gone.md"), std::nullopt}};
    const ImportTally tally = wait(importForeignFiles(repo, files));
    EXPECT_EQ(tally, (ImportTally{0, 0, 0, 2, 0}));
    EXPECT_EQ(tally.describe(), QStringLiteral("nothing came in \u2014 2 file(s) couldn't be read."));
    EXPECT_TRUE(rows().isEmpty());
    // An import that stores nothing must not leave an undo step behind.
    EXPECT_FALSE(undo->state().undoLabel);
}

} // namespace
