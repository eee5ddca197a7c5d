/*
 * Gives the page tests short ways to build blocks, predictable ids, random blocks from a seed, and
 * printers that GoogleTest uses when a comparison fails. The printers are found through the
 * namespace of the printed type, so those for Qt types are global and those for page types sit in
 * tavrin::models. BlockGenerator draws every choice from one seeded random source, so the same
 * seed and the same order of calls give the same blocks.
 */
#pragma once

// Builders, generators and readable failure output for the page tests.

#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "platform/base/random.h"
#include "platform/text/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

// Static because each test source gets its own copy, and marked maybe_unused because not every
// source prints this type.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Has to come after the QString printer. Without that one in view, *text would convert back to an
// optional and this function would call itself without end.
[[maybe_unused]] static void PrintTo(const std::optional<QString>& text, std::ostream* os)
{
    if (text)
        PrintTo(*text, os);
    else
        *os << "(nothing)";
}

[[maybe_unused]] static void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace tavrin::models {

// Prints the JSON form, so a failure shows the fields in the same notation as the expected strings
// in the tests.
[[maybe_unused]] static void PrintTo(const PageBlock& block, std::ostream* os)
{
    *os << json::write(block.toJson());
}

[[maybe_unused]] static void PrintTo(const PageLayout& layout, std::ostream* os)
{
    *os << layout.encode().value_or(QStringLiteral("(nothing)")).toStdString();
}

[[maybe_unused]] static void PrintTo(const BlockPage& page, std::ostream* os)
{
    *os << json::write(page.toJson());
}

} // namespace tavrin::models

namespace tavrin::models::test {

inline QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

inline PageBlock block(const char* id, PageBlockKind kind, const char* title = "")
{
    PageBlock b;
    b.id = q(id);
    b.kind = kind;
    b.title = q(title);
    return b;
}

// Takes the parent by value and replaces its children, so calls can be nested to write a whole
// tree in one expression.
inline PageBlock withChildren(PageBlock parent, QList<PageBlock> children)
{
    parent.children = std::move(children);
    return parent;
}

// Ids "b1", "b2", ... in call order.
inline IdSource countingIds(const char* prefix = "b")
{
    // The counter lives behind a shared pointer, so copies of the returned source go on counting
    // together and never give the same id twice.
    auto next = std::make_shared<int>(0);
    return [next, p = QString::fromUtf8(prefix)] { return p + QString::number(++*next); };
}

// Canonical blocks: every value is one the writer writes and the reader
// gives back unchanged (kind-specific fields only on their kinds, values
// inside their clamping ranges, finite numbers).
class BlockGenerator {
public:
    explicit BlockGenerator(std::uint64_t seed) : m_random(seed) {}

    // Every call to the random source shifts all later ones, so adding or moving a draw changes
    // every block that follows for a given seed.
    PageBlock block(int depth = 0)
    {
        PageBlock b;
        b.id = QStringLiteral("id-%1").arg(++m_serial);
        // The cast relies on the kinds being numbered from 0 without gaps.
        b.kind = static_cast<PageBlockKind>(m_random.nextInt(PageBlockKindX::kCount));
        if (chance(2))
            b.title = text();
        if (chance(3))
            b.body = text();
        if (chance(4)) {
            // n is drawn once in the loop's initialiser; drawing in the condition would pick a new
            // limit on each pass.
            for (int i = 0, n = int(m_random.nextInt(4)); i < n; ++i)
                b.links.append(text());
        }
        if (chance(4)) {
            for (int i = 0, n = int(m_random.nextInt(3)) + 1; i < n; ++i)
                b.checks.append({text(), m_random.nextBool()});
        }
        if (chance(4)) {
            const int rows = int(m_random.nextInt(4)), columns = int(m_random.nextInt(4));
            for (int r = 0; r < rows; ++r) {
                QStringList row;
                // Odd rows are one cell shorter, to cover uneven tables: with 3 columns the rows
                // have 3, 2, 3 cells. With 0 columns the limit drops to -1 and the row stays
                // empty.
                for (int c = 0; c < columns - (r % 2); ++c)
                    row.append(text());
                b.cells.append(row);
            }
        }
        if (chance(4)) {
            for (int i = 0, n = int(m_random.nextInt(3)) + 1; i < n; ++i)
                b.bars.append({text(), real()});
        }
        b.hidden = chance(5);
        b.grow = chance(5);
        // Stops the recursion: blocks at depth 3 get no children, so a tree has at most four
        // levels.
        if (depth < 3 && chance(3)) {
            for (int i = 0, n = int(m_random.nextInt(3)) + 1; i < n; ++i)
                b.children.append(block(depth + 1));
        }
        switch (b.kind) {
        case PageBlockKind::frame:
            // Half of the frames keep their default settings, so that form is covered too.
            if (chance(2)) {
                b.frame.direction = chance(2) ? FrameDirection::row : FrameDirection::column;
                b.frame.gap = chance(2) ? 10 : m_random.nextDouble() * 200;
                b.frame.padding = chance(2) ? 0 : m_random.nextDouble() * 200;
                b.frame.align = static_cast<FrameAlign>(m_random.nextInt(4));
                b.frame.fill = chance(2) ? 0 : quint32(m_random.nextU64());
                b.frame.radius = chance(2) ? 0 : m_random.nextDouble() * 64;
                b.frame.border = chance(2) ? 0 : quint32(m_random.nextU64());
                b.frame.wrap = chance(2);
            }
            break;
        case PageBlockKind::image:
            b.image.path = chance(2) ? text() : QString();
            b.image.fit = chance(2) ? PageImageFit::cover : PageImageFit::contain;
            // Either 0 or a height from 40 to 900, never a value in between, which would not come
            // back unchanged.
            b.image.height = chance(2) ? 0 : 40 + m_random.nextDouble() * 860;
            break;
        case PageBlockKind::spacer:
            b.space = chance(2) ? PageBlock::kDefaultSpace : 4 + m_random.nextDouble() * 296;
            break;
        case PageBlockKind::question:
            b.question = static_cast<QuestionType>(m_random.nextInt(7));
            break;
        case PageBlockKind::table:
            b.totals = chance(2);
            break;
        case PageBlockKind::toggle:
            b.expanded = chance(2);
            break;
        default:
            break;
        }
        // The made-up "src-" ids never match a generated "id-" block, so these links point to
        // nothing on the page.
        if ((PageBlockKindX::isChart(b.kind) || b.kind == PageBlockKind::synced) && chance(2))
            b.sourceId = QStringLiteral("src-%1").arg(m_random.nextInt(50));
        return b;
    }

    QList<PageBlock> blocks(int count)
    {
        QList<PageBlock> out;
        for (int i = 0; i < count; ++i)
            out.append(block());
        return out;
    }

    QString text()
    {
        // Mixes empty text, quotes, backslashes, control characters, emoji and the U+2028
        // separator, which JSON writing and reading must carry through unchanged. The space after
        // \x01 ends the escape; without it the "c" of "control" would be read as another hex
        // digit.
        static const char* const pool[] = {
            "",       "a",           "Tea",           "say \"hi\" \\ back", "line\nbreak\ttab",
            "😀 emoji", "ünïcødé",     "  spaced  ",    "\x01 control",        "€ 1,200.50",
            "[x](y)", "日本語のテキスト", "a/b <c> & d",  "\xe2\x80\xa8 separator",
        };
        return QString::fromUtf8(pool[m_random.nextInt(std::size(pool))]);
    }

    double real()
    {
        // Covers whole numbers from -1000 to 1000, a tiny value, large negative fractions, zero
        // and plain fractions, all of them finite.
        switch (m_random.nextInt(5)) {
        case 0: return double(m_random.nextInt(2001) - 1000);
        case 1: return 1e-7;
        case 2: return -m_random.nextDouble() * 1e6;
        case 3: return 0;
        default: return m_random.nextDouble();
        }
    }

private:
    // True once in oneIn draws on average, so chance(4) holds for about a quarter of the blocks.
    bool chance(int oneIn) { return m_random.nextInt(oneIn) == 0; }

    SeededRandom m_random;
    // Runs on across calls and depths, so ids stay unique for the life of the generator.
    int m_serial = 0;
};

} // namespace tavrin::models::test
