#pragma once

// A page block list of a real task over a real repository on a temporary
// database: its owner stores each change with setPageBlocks, as the
// inspector does.

#include "state/repository/repository_fixture.h"

#include "models/pages/page_block.h"
#include "platform/reactive/provider_scope.h"
#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks_section.h"

#include <QWidget>

namespace tavrin::test {

class RepoSectionTest : public RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        host = new QWidget;
        host->resize(600, 700);
        scope = new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, host);
    }
    void TearDown() override
    {
        delete host;
        drainEvents(20);
        RepoTest::TearDown();
    }

    // The task "t" with these blocks on its own page, and its section.
    void open(const QList<models::PageBlock>& blocks)
    {
        data::TaskBlock t = block(QStringLiteral("t"), at(9), at(10));
        t.pageBlocksJson = models::encodePageBlocks(blocks);
        put(t);
        widgets::PageBlocksSectionArgs args;
        args.blocks = blocks;
        args.onChanged = [repo = repo](QList<models::PageBlock> list) {
            return repo->setPageBlocks(QStringLiteral("t"), 1, std::move(list));
        };
        args.taskId = QStringLiteral("t");
        section = new widgets::PageBlocksSection(std::move(args), host);
        section->setGeometry(0, 0, 600, 700);
        section->rebuildNow();
    }
    QList<models::PageBlock> stored()
    {
        const auto r = row(QStringLiteral("t"));
        return r && r->pageBlocksJson ? models::decodePageBlocks(*r->pageBlocksJson) : QList<models::PageBlock>();
    }
    QString storedText()
    {
        const auto r = row(QStringLiteral("t"));
        return r ? r->pageBlocksJson.value_or(QString()) : QString();
    }

    QWidget* host = nullptr;
    ProviderScope* scope = nullptr;
    widgets::PageBlocksSection* section = nullptr;
};

} // namespace tavrin::test
