// The block text field hands its text over once per typing pause, at once
// on focus loss, Enter and destruction, and keeps what the user types while
// focused.
#include "widgets/inspector/page_blocks/block_field.h"

#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::widgets::page_blocks;

namespace {

struct Fixture {
    QWidget window;
    QTextEdit* other = new QTextEdit(&window);
    QStringList delivered;
    BlockField* field = nullptr;

    explicit Fixture(bool multiline = false, QString text = QString())
    {
        auto* column = new QVBoxLayout(&window);
        BlockFieldParams params;
        params.text = std::move(text);
        params.multiline = multiline;
        params.onChanged = [this](const QString& t) { delivered.append(t); };
        field = new BlockField(params, &window);
        column->addWidget(field);
        column->addWidget(other);
        window.show();
        window.activateWindow();
        test::waitUntil([&] { return window.isActiveWindow(); }, 500);
        field->editor()->setFocus();
    }
};

TEST(BlockField, ABurstOfTypingReachesTheOwnerOnceAfterThePause)
{
    Fixture f;
    QTest::keyClicks(f.field->editor(), QStringLiteral("abc"));
    EXPECT_TRUE(f.delivered.isEmpty());
    EXPECT_TRUE(f.field->savePending());
    ASSERT_TRUE(test::waitUntil([&] { return !f.delivered.isEmpty(); }, 2000));
    EXPECT_EQ(f.delivered, QStringList{QStringLiteral("abc")});
    test::drainEvents(400);
    EXPECT_EQ(f.delivered.size(), 1);
}

TEST(BlockField, FocusLossEnterAndDestructionDeliverAtOnce)
{
    Fixture f;
    QTest::keyClicks(f.field->editor(), QStringLiteral("ab"));
    f.other->setFocus();
    EXPECT_EQ(f.delivered, QStringList{QStringLiteral("ab")});
    test::drainEvents(400);
    EXPECT_EQ(f.delivered.size(), 1) << "no second delivery after focus loss";

    f.field->editor()->setFocus();
    QTest::keyClick(f.field->editor(), Qt::Key_Return);
    EXPECT_EQ(f.delivered.size(), 2);
    EXPECT_EQ(f.field->text(), QStringLiteral("ab")) << "Enter adds no line to a one-line field";
    EXPECT_TRUE(f.field->editor()->hasFocus());

    QTest::keyClicks(f.field->editor(), QStringLiteral("c"));
    delete f.field;
    EXPECT_EQ(f.delivered.last(), QStringLiteral("abc"));
}

TEST(BlockField, TheOwnersTextWaitsWhileTheUserTypes)
{
    Fixture f(true, QStringLiteral("one"));
    BlockFieldParams params = f.field->params();
    params.text = QStringLiteral("from elsewhere");
    f.field->setParams(params);
    EXPECT_EQ(f.field->text(), QStringLiteral("one"));

    f.other->setFocus();
    params.text = QStringLiteral("sorted");
    f.field->setParams(params);
    EXPECT_EQ(f.field->text(), QStringLiteral("sorted"));
    EXPECT_FALSE(f.field->editor()->textCursor().hasSelection());
    EXPECT_TRUE(f.delivered.isEmpty()) << "an owner text is not handed back";
}

} // namespace
