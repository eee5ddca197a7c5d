/*
 * Brings Markdown and csv files from other programs in as pages and tables. Each file is first
 * read to text, and a file without text counts as unreadable. Markdown then goes through a line
 * reader that fills an ImportedPage, csv through a splitter that yields a header and rows. Links
 * between pages are resolved in a second pass, once all pages are stored and have their ids,
 * because a page may link to one that comes later in the list. A tally is kept along the way and
 * gives the closing summary.
 */
#include "exchange/foreign_import.h"

#include "data/app_database.h"
#include "data/columns.h"
#include "data/tables.h"
#include "exchange/import_file.h"
#include "models/text/block_link.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tavrin::exchange {

namespace {

using models::ImportedPage;
using models::ImportedTable;
using models::PageBlock;
using models::PageBlockCheck;
using models::PageBlockKind;

// Keyed by the pointer and not by the text, so callers must pass string literals, whose addresses
// last for the whole run. Equal literals at two addresses merely cost a second entry. Each thread
// has its own cache, so no lock is needed. Use the returned reference before asking for a new
// pattern, as an insert may move the entries.
const QRegularExpression& re(const char* pattern)
{
    // One compiled form per pattern for the life of the program.
    static thread_local QHash<const char*, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end())
        it = compiled.insert(pattern, QRegularExpression(QString::fromLatin1(pattern)));
    return *it;
}

// A tag as written in a list: no number sign, no quotes.
QString cleanTag(const QString& raw)
{
    // One leading number sign goes, and quotes go wherever they stand: #'deep work' becomes deep
    // work. The trim at the end covers blanks that stood between a quote and the text.
    QString t = raw.trimmed();
    if (t.startsWith(QLatin1Char('#')))
        t.remove(0, 1);
    t.remove(QLatin1Char('"'));
    t.remove(QLatin1Char('\''));
    return t.trimmed();
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Reads the lines of one note into the page it was given. The calls have an order: frontMatter at
// most once, then body, then titled. Paragraph lines, list items, quotes and table rows gather in
// the members until a flush turns them into blocks. The page and the id source are held by
// reference, so both must outlive the reader.
class MarkdownReader {
public:
    MarkdownReader(ImportedPage& page, const ForeignImport::IdSource& newId) : m_page(page), m_newId(newId) {}

    void addTag(const QString& tag)
    {
        // The comparison minds case, so Work and work are kept as two tags. The set only answers
        // whether a tag was seen; the page's list keeps the order of first appearance.
        if (!tag.isEmpty() && !m_seenTags.contains(tag)) {
            m_seenTags.insert(tag);
            m_page.tags.append(tag);
        }
    }

    void frontMatter(const QStringList& lines)
    {
        // Set after a tags key without a value, while the lines below it are read as items. Blank
        // lines don't end such a list; the first other line that isn't an item does, and is then
        // read as a key itself.
        bool tagList = false;
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            if (line.isEmpty())
                continue;
            if (tagList && line.startsWith(QLatin1String("- "))) {
                addTag(cleanTag(line.mid(2)));
                continue;
            }
            tagList = false;
            // One key and its value per line: Title: My note gives the key title and the value My
            // note. A line of another form is passed over, and so is a key that isn't used below.
            const auto m = re(R"(^([A-Za-z0-9_-]+)\s*:\s*(.*)$)").match(line);
            if (!m.hasMatch())
                continue;
            const QString key = m.captured(1).toLower();
            const QString value = m.captured(2).trimmed();
            if (key == QLatin1String("title") && !value.isEmpty() && !m_titled) {
                QString t = value;
                // One quote mark comes off each end, without asking whether the two match. The
                // emptiness tests are needed because a value that is a single quote mark has
                // nothing left after the first step.
                if (!t.isEmpty() && isQuote(t.front()))
                    t.remove(0, 1);
                if (!t.isEmpty() && isQuote(t.back()))
                    t.chop(1);
                // A quoted blank is no title: a heading or the file name gives it.
                if (!t.trimmed().isEmpty()) {
                    m_page.title = t.trimmed();
                    m_titled = true;
                }
            } else if (key == QLatin1String("tags") || key == QLatin1String("tag")) {
                if (value.isEmpty()) {
                    tagList = true;
                    continue;
                }
                // Takes the list with or without brackets and splits it at commas and blanks
                // alike, so [home, deep work] gives the three tags home, deep and work.
                QString list = value;
                if (list.startsWith(QLatin1Char('[')))
                    list.remove(0, 1);
                if (list.endsWith(QLatin1Char(']')))
                    list.chop(1);
                for (const QString& piece : list.split(re(R"([,\s]+)"), Qt::SkipEmptyParts))
                    addTag(cleanTag(piece));
            }
        }
    }

    // Each line is tested against the kinds below from top to bottom and the first fit wins, so
    // the order of the tests is part of the result: a checklist line also fits the bullet pattern
    // and would lose its state there. What fits nothing is paragraph text. The argument from is
    // the index of the first line after the front matter, or 0 without one.
    void body(const QStringList& lines, qsizetype from)
    {
        for (qsizetype i = from; i < lines.size(); ++i) {
            // Only trailing blanks are cut from kept, so a paragraph line keeps its indentation.
            // The patterns look at test, which is trimmed at both ends.
            QString kept = lines[i];
            while (!kept.isEmpty() && kept.back().isSpace())
                kept.chop(1);
            const QString test = kept.trimmed();
            if (test.startsWith(QLatin1String("```"))) {
                // Whatever is open has to become a block before the code is added, or the code
                // would land ahead of the text that precedes it.
                flushAll();
                PageBlock code = block(PageBlockKind::code);
                code.title = test.mid(3).trimmed();
                QStringList codeLines;
                // Advances the outer index too, so the outer loop goes on after the closing fence.
                // Lines in between are taken as they are, blank ones included. Without a closing
                // fence the rest of the note becomes code.
                for (++i; i < lines.size(); ++i) {
                    if (leadingTrimmed(lines[i]).startsWith(QLatin1String("```")))
                        break;
                    codeLines.append(lines[i]);
                }
                code.body = codeLines.join(QLatin1Char('\n'));
                add(std::move(code));
                continue;
            }
            if (test.isEmpty()) {
                flushAll();
                continue;
            }
            // Three or more of one mark and nothing else: ---- is a divider, -- is paragraph text,
            // and - - - is read as a bullet further down.
            if (re(R"(^(-{3,}|\*{3,}|_{3,})$)").match(test).hasMatch()) {
                flushAll();
                add(block(PageBlockKind::divider));
                continue;
            }
            if (const auto m = re(R"(^(#{1,6})\s+(.*)$)").match(test); m.hasMatch()) {
                flushAll();
                const qsizetype level = m.capturedLength(1);
                const QString text = m.captured(2).trimmed();
                // The first level-one heading becomes the page's title and not a block, unless the
                // front matter already gave a title. Otherwise levels 1 and 2 give a heading and
                // levels 3 to 6 a subtitle.
                if (level == 1 && !m_titled) {
                    m_page.title = text;
                    m_titled = true;
                } else {
                    PageBlock h = block(level <= 2 ? PageBlockKind::heading : PageBlockKind::subtitle);
                    h.title = text;
                    add(std::move(h));
                }
                continue;
            }
            if (const auto m = re(R"(^[-*+]\s+\[([ xX])\]\s*(.*)$)").match(test); m.hasMatch()) {
                // An item ends an open paragraph but leaves the gathered items alone, so that the
                // next item joins them. A blank line, a heading, a fence, a divider or paragraph
                // text is what closes them.
                flushParagraph();
                // The pattern lets through only a blank, x or X between the brackets, so anything
                // but a blank means done.
                m_todos.append(PageBlockCheck{m.captured(2).trimmed(), m.captured(1) != QLatin1String(" ")});
                continue;
            }
            if (const auto m = re(R"(^[-*+]\s+(.*)$)").match(test); m.hasMatch()) {
                flushParagraph();
                m_bullets.append(m.captured(1).trimmed());
                continue;
            }
            if (const auto m = re(R"(^\d+[.)]\s+(.*)$)").match(test); m.hasMatch()) {
                flushParagraph();
                m_numbered.append(m.captured(1).trimmed());
                continue;
            }
            // At most one blank after the mark is dropped, so further indentation inside a quote
            // is kept.
            if (const auto m = re(R"(^>\s?(.*)$)").match(test); m.hasMatch()) {
                flushParagraph();
                m_quotes.append(m.captured(1));
                continue;
            }
            // A lone bar has no cells between its ends: paragraph text.
            if (test.size() >= 2 && test.startsWith(QLatin1Char('|')) && test.endsWith(QLatin1Char('|'))) {
                flushParagraph();
                // The line of dashes under a table's header, such as |---|:-:|, holds no data and
                // is dropped. The header itself stays as the first row.
                if (!re(R"(^\|[\s:|-]+\|$)").match(test).hasMatch()) {
                    // The outer bars are cut off before the split, which would otherwise add an
                    // empty cell at each end: | a | b | gives a and b.
                    QStringList cells = test.mid(1, test.size() - 2).split(QLatin1Char('|'));
                    for (QString& c : cells)
                        c = c.trimmed();
                    m_rows.append(cells);
                }
                continue;
            }
            // Images are only counted, for the summary; their marks stay in the paragraph. The
            // first pattern fits ![alt](path), the second ![[name]].
            m_page.skippedMedia += countOf(re(R"(!\[[^\]]*\]\([^)]*\))"), test);
            m_page.skippedMedia += countOf(re(R"(!\[\[[^\]]+\]\])"), test);
            // A tag needs a letter after the number sign, and before it a blank or the start of
            // the line: #work/deep is taken, #12 and a#b are not. The text keeps the tag as well.
            for (auto it = re(R"((?:^|\s)#([A-Za-z][A-Za-z0-9_/-]{0,30})\b)").globalMatch(test); it.hasNext();)
                addTag(it.next().captured(1));
            // List lines flush the paragraph and paragraph lines flush the lists, so the two are
            // never open at once and blocks keep the order of the text.
            flushLists();
            m_paragraph.append(kept);
        }
        // The end of the note closes what the last lines left open, as no further line will.
        flushAll();
    }

    bool titled() const { return m_titled; }

private:
    static QStringView leadingTrimmed(const QString& line)
    {
        qsizetype i = 0;
        while (i < line.size() && line[i].isSpace())
            ++i;
        // The view points into line, so it must not outlive it.
        return QStringView(line).mid(i);
    }

    static int countOf(const QRegularExpression& pattern, const QString& text)
    {
        int n = 0;
        for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
            ++n;
        return n;
    }

    // Can be const although it draws a new id, since whatever counts the ids lives with the
    // caller.
    PageBlock block(PageBlockKind kind) const
    {
        PageBlock b;
        b.id = m_newId();
        b.kind = kind;
        return b;
    }
    void add(PageBlock b) { m_page.blocks.append(std::move(b)); }

    void flushParagraph()
    {
        // Without this test each blank line would add an empty text block.
        if (m_paragraph.isEmpty())
            return;
        PageBlock b = block(PageBlockKind::text);
        b.body = m_paragraph.join(QLatin1Char('\n'));
        add(std::move(b));
        m_paragraph.clear();
    }

    void flushLists()
    {
        if (!m_bullets.isEmpty()) {
            PageBlock b = block(PageBlockKind::bullets);
            // The exchange hands the items over and leaves the member empty, so a second flush
            // adds nothing. The other kinds below do the same.
            b.links = std::exchange(m_bullets, {});
            add(std::move(b));
        }
        if (!m_numbered.isEmpty()) {
            PageBlock b = block(PageBlockKind::numbered);
            b.links = std::exchange(m_numbered, {});
            add(std::move(b));
        }
        if (!m_todos.isEmpty()) {
            PageBlock b = block(PageBlockKind::checklist);
            b.checks = std::exchange(m_todos, {});
            add(std::move(b));
        }
        if (!m_quotes.isEmpty()) {
            PageBlock b = block(PageBlockKind::quote);
            b.body = std::exchange(m_quotes, {}).join(QLatin1Char('\n'));
            add(std::move(b));
        }
        if (!m_rows.isEmpty()) {
            PageBlock b = block(PageBlockKind::table);
            b.cells = std::exchange(m_rows, {});
            add(std::move(b));
        }
    }

    void flushAll()
    {
        flushParagraph();
        flushLists();
    }

    ImportedPage& m_page;
    const ForeignImport::IdSource& m_newId;
    // Set by the first title found, in the front matter or in a level-one heading; later ones
    // don't replace it.
    bool m_titled = false;
    QSet<QString> m_seenTags;
    QStringList m_paragraph;
    QStringList m_bullets;
    QStringList m_numbered;
    QList<PageBlockCheck> m_todos;
    QStringList m_quotes;
    // One list of cells per row. The lengths may differ, as nothing here evens them out.
    QList<QStringList> m_rows;
};

QString resolvedText(const QString& text, const ForeignImport::TitleIndex& index)
{
    if (!text.contains(QLatin1String("[[")))
        return text;
    // Fits [[Target]], [[Target#Section]] and [[Target|alias]], with the target in the first group
    // and the alias in the second; the section is matched but not used. The look-behind leaves
    // embedded images such as ![[name]] alone.
    const QRegularExpression& link = re(R"((?<!\!)\[\[([^\]|#]+)(?:#[^\]|]*)?(?:\|([^\]]+))?\]\])");
    QString out;
    qsizetype last = 0;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const auto hit = index.constFind(m.captured(1).trimmed().toLower());
        // An unknown title is skipped without moving last, so the link is copied unchanged along
        // with the text around it.
        if (hit == index.cend())
            continue;
        const QString alias = m.captured(2).trimmed();
        out.append(QStringView(text).mid(last, m.capturedStart() - last));
        // Without an alias the title from the index is used, not the spelling in the link: with a
        // page called Plan, [[plan]] gives Plan and [[plan|next]] gives next, both with the same
        // id.
        out.append(models::BlockLink::token(alias.isEmpty() ? hit->second : alias, hit->first));
        last = m.capturedEnd();
    }
    // Copies what follows the last resolved link, which is the whole text when none was resolved.
    out.append(QStringView(text).mid(last));
    return out;
}

PageBlock resolvedBlock(PageBlock b, const ForeignImport::TitleIndex& index)
{
    b.title = resolvedText(b.title, index);
    b.body = resolvedText(b.body, index);
    for (QString& l : b.links)
        l = resolvedText(l, index);
    for (PageBlockCheck& c : b.checks)
        c.text = resolvedText(c.text, index);
    for (QStringList& row : b.cells) {
        for (QString& cell : row)
            cell = resolvedText(cell, index);
    }
    // Children go through the same function, so blocks nested at further levels are resolved too.
    for (PageBlock& child : b.children)
        child = resolvedBlock(std::move(child), index);
    return b;
}

// "2 page(s)": one form whatever the number, as the summary has always read.
QString counted(int n, const char* noun)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(noun) + QStringLiteral("(s)");
}

} // namespace

ImportedPage ForeignImport::readMarkdown(const QString& text, const QString& fileName, const IdSource& newId)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = t.split(QLatin1Char('\n'));
    ImportedPage page;
    MarkdownReader reader(page, newId);
    qsizetype bodyFrom = 0;
    // Hyphens open a front matter only on the very first line. When no fitting block follows,
    // bodyFrom stays 0 and the body reads those hyphens as a divider.
    if (!lines.isEmpty() && lines[0].trimmed() == QLatin1String("---")) {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].trimmed() == QLatin1String("---")) {
                // The third to the sixtieth line closes a block.
                if (i >= 2 && i <= 59) {
                    reader.frontMatter(lines.mid(1, i - 1));
                    bodyFrom = i + 1;
                }
                // The search stops at the first closing line, whether it fits or not, so hyphens
                // further down belong to the body.
                break;
            }
        }
    }
    reader.body(lines, bodyFrom);
    // The file name is the last resort, asked only after the front matter and the headings have
    // had their turn.
    if (!reader.titled())
        page.title = titleFromFilename(fileName);
    return page;
}

QList<QStringList> ForeignImport::splitCsv(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // A single pass with one state: within quotes, commas and line feeds are plain text; outside,
    // they end a field or a row. The line a,"b ""c""" gives the fields a and b "c".
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes in a row stand for one in the text; the index then skips the second,
                // which would otherwise be taken for the closing one.
                if (i + 1 < t.size() && t[i + 1] == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row.append(std::exchange(field, {}));
        } else if (c == QLatin1Char('\n')) {
            row.append(std::exchange(field, {}));
            rows.append(std::exchange(row, {}));
        } else if (c != QLatin1Char('\r')) {
            field.append(c);
        }
    }
    // A last row without a line feed is still open here and has to be added. After a closing line
    // feed both field and row are empty, so no blank row comes of it.
    if (!t.isEmpty() && (!field.isEmpty() || !row.isEmpty())) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

std::optional<ImportedTable> ForeignImport::readCsv(const QString& text, const QString& fileName)
{
    const QList<QStringList> rows = splitCsv(text);
    if (rows.isEmpty())
        return std::nullopt;
    ImportedTable table;
    for (qsizetype i = 0; i < rows[0].size(); ++i) {
        const QString name = rows[0][i].trimmed();
        // A blank heading is named by its position, counted from 1: the header Name,,Age gives
        // Name, Column 2 and Age.
        table.columns.append(name.isEmpty() ? QStringLiteral("Column %1").arg(i + 1) : name);
    }
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& fields = rows[r];
        // Rows of blanks are passed over, so a file with nothing but a header gives a table
        // without rows, which importForeignFiles then counts as unreadable.
        if (std::all_of(fields.cbegin(), fields.cend(), [](const QString& f) { return f.trimmed().isEmpty(); }))
            continue;
        QHash<QString, QString> cells;
        // Cells beyond the header's width have no column to go to and are dropped. Blank cells are
        // left out, so a missing key means an empty cell.
        for (qsizetype i = 0; i < fields.size() && i < table.columns.size(); ++i) {
            const QString cell = fields[i].trimmed();
            if (!cell.isEmpty())
                cells.insert(table.columns[i], cell);
        }
        table.rows.append(cells);
    }
    table.title = titleFromFilename(fileName);
    return table;
}

QString ForeignImport::titleFromFilename(const QString& fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Above 0 and not from 0 on, so that a name such as .notes keeps its text instead of becoming
    // empty.
    if (dot > 0)
        name.truncate(dot);
    // Drops a blank followed by exactly 32 hex digits at the end of the name. It must come after
    // the extension is cut, as the pattern is tied to the end.
    name.remove(re(R"(\s+[0-9A-Fa-f]{32}$)"));
    return name.trimmed();
}

QList<PageBlock> ForeignImport::resolveWikiLinks(const QList<PageBlock>& blocks, const TitleIndex& index)
{
    if (index.isEmpty())
        return blocks;
    QList<PageBlock> out;
    out.reserve(blocks.size());
    for (const PageBlock& b : blocks)
        out.append(resolvedBlock(b, index));
    return out;
}

QString ImportTally::describe() const
{
    // Nothing was stored, and the text tells two cases apart: files that were blank or not there
    // at all, and files that couldn't be read.
    if (pages == 0 && tables == 0)
        return unreadable == 0 ? QStringLiteral("nothing to import in those files.")
                               : QStringLiteral("nothing came in \u2014 ") + counted(unreadable, "file") +
                QStringLiteral(" couldn't be read.");
    QStringList parts;
    if (pages > 0)
        parts.append(counted(pages, "page"));
    if (tables > 0)
        parts.append(counted(tables, "table") + QStringLiteral(" with ") + counted(rows, "row"));
    // There are one or two parts here, since the case of none has returned. Two pages and a table
    // of five rows read: imported 2 page(s) and 1 table(s) with 5 row(s), all unscheduled.
    QString out = QStringLiteral("imported ") + parts.join(QStringLiteral(" and ")) +
        QStringLiteral(", all unscheduled.");
    if (images > 0)
        out += QLatin1Char(' ') + counted(images, "image") + QStringLiteral(" stayed behind \u2014 only the text travels.");
    if (unreadable > 0)
        out += QLatin1Char(' ') + counted(unreadable, "file") + QStringLiteral(" couldn't be read.");
    return out;
}

Task<ForeignFile> readForeignFile(QString path)
{
    // Begins without a text and gets one only when the read has passed, so each kind of failure
    // below leaves the same result: a name alone.
    ForeignFile file{QFileInfo(path).fileName(), std::nullopt};
    try {
        QString text = co_await readImportFile(path);
        // Valid UTF-8 can still be a binary file; nothing of it is a note.
        if (!text.contains(QChar(0)))
            file.text = std::move(text);
    } catch (const Error&) {
        // Missing, too large or not UTF-8: counted as unreadable.
    }
    co_return file;
}

Task<ImportTally> importForeignFiles(std::shared_ptr<state::TaskRepository> repo, QList<ForeignFile> files)
{
    ImportTally tally;
    int counter = 0;
    // One counter serves all files, so block ids don't repeat within an import: i0, i1, i2 and so
    // on. The lambda refers to counter, which lives as long as this coroutine.
    const ForeignImport::IdSource newId = [&counter] { return QStringLiteral("i%1").arg(counter++); };
    QList<std::pair<data::TaskBlock, QList<PageBlock>>> imported;
    for (const ForeignFile& file : files) {
        if (!file.text) {
            ++tally.unreadable;
            continue;
        }
        // A blank file is neither a page nor a failure and leaves no trace in the tally.
        if (file.text->trimmed().isEmpty())
            continue;
        if (file.name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
            auto table = ForeignImport::readCsv(*file.text, file.name);
            // Counted before the table is moved into the repository call, and used after it for
            // the tally. A table without rows isn't offered to the repository at all.
            const int rows = table ? int(table->rows.size()) : 0;
            if (rows > 0 && co_await repo->importTable(std::move(*table))) {
                ++tally.tables;
                tally.rows += rows;
            } else {
                ++tally.unreadable;
            }
            continue;
        }
        ImportedPage page = ForeignImport::readMarkdown(*file.text, file.name, newId);
        // The count and the blocks are copied out first, because the page is moved away below and
        // the link pass still needs its blocks.
        const int media = page.skippedMedia;
        QList<PageBlock> blocks = page.blocks;
        imported.append({co_await repo->importPage(std::move(page)), std::move(blocks)});
        ++tally.pages;
        tally.images += media;
    }
    // Without a new page there are no links to resolve: tables aren't kept for the second pass.
    if (imported.isEmpty())
        co_return tally;

    // Imported pages win over older tasks of the same title, a later page
    // over an earlier one.
    ForeignImport::TitleIndex index;
    // Keys are trimmed and in lower case, the same form resolvedText looks up. Insert replaces an
    // earlier entry, so the last call for a title wins. Blank titles stay out, as no link could
    // name them.
    const auto enter = [&index](const QString& id, const QString& title) {
        const QString trimmed = title.trimmed();
        if (!trimmed.isEmpty())
            index.insert(trimmed.toLower(), {id, trimmed});
    };
    // Only the ids and titles of the stored tasks, in the order of their starts.
    const auto stored = co_await repo->database()->run([](sql::Executor& e) {
        QList<std::pair<QString, QString>> out;
        e.forEachRow(QStringLiteral("SELECT \"id\", \"title\" FROM \"task_blocks\" WHERE \"deleted\" = 0 ORDER BY \"start\""),
                     {}, [&out](const sql::Row& r) {
                         out.append({data::readColumn<QString>(r, QStringLiteral("id"), "task_blocks"),
                                     data::readColumn<QString>(r, QStringLiteral("title"), "task_blocks")});
                     });
        return out;
    });
    for (const auto& [id, title] : stored)
        enter(id, title);
    // The order of the two loops is what gives the precedence: if they were swapped, an older task
    // would take the title from an imported page.
    for (const auto& [task, blocks] : imported)
        enter(task.id, task.title);
    for (const auto& [task, blocks] : imported) {
        QList<PageBlock> resolved = ForeignImport::resolveWikiLinks(blocks, index);
        // Compared in their encoded form, so that a page in which no link was resolved isn't
        // written a second time.
        if (models::encodePageBlocks(resolved) != models::encodePageBlocks(blocks))
            co_await repo->setPageBlocks(task.id, 1, std::move(resolved));
    }
    co_return tally;
}

} // namespace tavrin::exchange
