/*
 * Creates a block's editor through editorForBlock, the way it is chosen by block kind, and
 * collects the changed blocks it hands back. A test prepares a block with block(), passes it to
 * show() with the editor type it expects, and reads seen after acting on the editor. Editors shown
 * in one test share the host and the list, so their reports mix in order of arrival.
 */
#pragma once

// One block editor in a shown window under the dark colours, its reports
// recorded in order.

#include "platform/reactive/provider_scope.h"
#include "support/wait.h"
#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks/editor_for_block.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tavrin::test {

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = new QWidget;
        host->resize(520, 700);
        scope = new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, host);
    }
    void TearDown() override
    {
        delete host;
        drainEvents(10);
    }
    // The editor editorForBlock makes for the block, placed and shown.
    template <typename E>
    E* show(const models::PageBlock& block, int width = 480)
    {
        QWidget* view = widgets::page_blocks::editorForBlock(
            block, [this](const models::PageBlock& b) { seen.append(b); }, {}, std::nullopt, QStringLiteral("t"), 1,
            host);
        // A block that yields another editor type gives null, which tests assert on.
        auto* editor = dynamic_cast<E*>(view);
        if (!editor)
            return nullptr;
        editor->setGeometry(0, 0, width, editor->heightForWidth(width));
        host->show();
        editor->show();
        drainEvents(5);
        return editor;
    }
    models::PageBlock block(models::PageBlockKind kind, const QString& id = QStringLiteral("b1"))
    {
        models::PageBlock b;
        b.id = id;
        b.kind = kind;
        return b;
    }

    QWidget* host = nullptr;
    ProviderScope* scope = nullptr;
    QList<models::PageBlock> seen;
};

} // namespace tavrin::test
