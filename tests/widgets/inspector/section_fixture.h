/*
 * Gives tests a page block section that runs without a repository: a host widget carries the
 * provider scope, and make() puts a section on it whose callbacks only record what they are told.
 * A test calls make(), drives the section, then reads commits for the lists and log for the order
 * of events. published() reads the toolbar controller from the same scope. The host is the parent
 * of both scope and section, so SetUp must run before make().
 */
#pragma once

// A page block list in a plain window with the dark colours, its owner's
// writes recorded in order.

#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks_section.h"
#include "support/wait.h"

#include <QCoroTask>
#include <QEnterEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {

using models::PageBlock;
using models::PageBlockKind;
using Blocks = QList<PageBlock>;

inline PageBlock blk(const QString& id, PageBlockKind kind, Blocks children = {}, const QString& title = {})
{
    PageBlock b;
    b.id = id;
    b.kind = kind;
    b.children = std::move(children);
    b.title = title;
    return b;
}

// The ids of a list, a block's children in brackets: "A G[B K] D".
inline QString shape(const Blocks& blocks)
{
    QStringList parts;
    for (const PageBlock& b : blocks)
        parts.append(b.children.isEmpty() ? b.id : b.id + QStringLiteral("[") + shape(b.children) + QStringLiteral("]"));
    return parts.join(QLatin1Char(' '));
}

// Counting ids "n1", "n2" ...
inline models::IdSource countingIds()
{
    // The counter is shared by copies of the returned function, so a copied source carries on the
    // same count instead of giving "n1" twice.
    auto n = std::make_shared<int>(0);
    return [n] { return QStringLiteral("n") + QString::number(++*n); };
}

class SectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = new QWidget;
        host->resize(520, 900);
        scope = new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, host);
    }
    void TearDown() override
    {
        // The scope and section go with the host as its children. Events are drained afterwards so
        // that work still queued runs before the next test.
        delete host;
        drainEvents(10);
    }

    widgets::PageBlocksSection* make(const Blocks& blocks)
    {
        widgets::PageBlocksSectionArgs args;
        args.blocks = blocks;
        // Finishes at once and hands nothing back to the section, so a test that needs the stored
        // list to return must pass it in itself.
        args.onChanged = [this](Blocks list) -> Task<void> {
            commits.append(list);
            log.append(QStringLiteral("commit"));
            co_return;
        };
        args.onPartRemoved = [this](PageBlockKind kind) {
            log.append(QStringLiteral("removed ") + models::toName(kind));
        };
        args.taskId = QStringLiteral("t1");
        args.ids = countingIds();
        section = new widgets::PageBlocksSection(std::move(args), host);
        section->setGeometry(0, 0, 480, 800);
        section->rebuildNow();
        return section;
    }
    std::optional<state::PageBlockToolbarController> published()
    {
        drainEvents(10);
        return scope->container().read(state::pageBlockToolbarProvider);
    }

    // [A, G(frame)[B(table), K(chart of B)], D(toggle)[E, F("Files here")]]
    static Blocks samplePage()
    {
        // Built apart from the others because blk() takes no source id.
        PageBlock k = blk("K", PageBlockKind::chart);
        k.sourceId = QStringLiteral("B");
        return {blk("A", PageBlockKind::text),
                blk("G", PageBlockKind::frame, {blk("B", PageBlockKind::table), k}),
                blk("D", PageBlockKind::toggle, {blk("E", PageBlockKind::text), blk("F", PageBlockKind::pageAttachments)})};
    }

    QWidget* host = nullptr;
    ProviderScope* scope = nullptr;
    widgets::PageBlocksSection* section = nullptr;
    QList<Blocks> commits;
    // Holds commits and removed parts in one sequence, so a test can check which came first;
    // commits alone keeps the lists.
    QStringList log;
};

} // namespace tavrin::test
