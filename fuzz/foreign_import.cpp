// A file from another note app, read as a Markdown page and as a CSV table:
// neither reader throws; a page has a title, one block per id and blocks
// that the store writes and reads back the same, also once its wiki links
// are tokens; a table's rows keep only its columns' cells, each trimmed and
// not blank.
#include "fuzz_support.h"

#include "exchange/foreign_import.h"
#include "models/tasks/tags_properties.h"
#include "platform/base/errors.h"

#include <QSet>

using namespace tavrin;
using namespace tavrin::exchange;
using models::PageBlock;

namespace {

void stores(const QList<PageBlock>& blocks, const QString& input)
{
    const std::optional<QString> text = models::encodePageBlocks(blocks);
    fuzz::check(text.has_value() != blocks.isEmpty(), "empty page not written as nothing", input);
    if (!text)
        return;
    try {
        fuzz::check(models::decodePageBlocks(*text) == blocks, "stored page reads back differently", input);
    } catch (const FormatError& e) {
        fuzz::fail("stored page does not read", e.message());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    int n = 0;
    const auto page = ForeignImport::readMarkdown(input, QStringLiteral("Plan 0123456789abcdef0123456789abcdef.md"),
                                                  [&n] { return QStringLiteral("b%1").arg(n++); });
    fuzz::check(!page.title.isEmpty(), "page without a title", input);
    fuzz::check(page.skippedMedia >= 0, "negative media count", input);
    QSet<QString> ids;
    for (const PageBlock& b : page.blocks)
        ids.insert(b.id);
    fuzz::check(ids.size() == page.blocks.size() && page.blocks.size() <= n, "block ids repeat", input);
    (void)models::TaskTag::encode(page.tags);
    stores(page.blocks, input);

    // Links to this page, to another and to a title with link brackets.
    const ForeignImport::TitleIndex index{
        {page.title.trimmed().toLower(), {QStringLiteral("t1"), page.title.trimmed()}},
        {QStringLiteral("plan"), {QStringLiteral("t2"), QStringLiteral("Plan")}},
        {QStringLiteral("a]]b"), {QStringLiteral("t3"), QStringLiteral("a]]b")}},
    };
    const QList<PageBlock> linked = ForeignImport::resolveWikiLinks(page.blocks, index);
    fuzz::check(linked.size() == page.blocks.size(), "linking changed the blocks", input);
    for (qsizetype i = 0; i < linked.size(); ++i)
        fuzz::check(linked[i].id == page.blocks[i].id && linked[i].kind == page.blocks[i].kind,
                    "linking changed a block", input);
    stores(linked, input);

    const auto table = ForeignImport::readCsv(input, QStringLiteral("Table.csv"));
    fuzz::check(table.has_value() == !ForeignImport::splitCsv(input).isEmpty(), "table without rows", input);
    if (!table)
        return 0;
    const QSet<QString> columns(table->columns.cbegin(), table->columns.cend());
    for (const QString& c : table->columns)
        fuzz::check(!c.isEmpty() && c == c.trimmed(), "column name", c);
    for (const auto& row : table->rows) {
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            fuzz::check(columns.contains(it.key()), "cell outside the columns", it.key());
            fuzz::check(!it.value().isEmpty() && it.value() == it.value().trimmed(), "cell not trimmed", it.value());
        }
    }
    fuzz::check(table->title == QStringLiteral("Table"), "table title", table->title);
    return 0;
}
