#pragma once

// The tool bar over the app's repository on a temporary database, in a
// window of its own at the desktop size; `repo` works on the same file.

#include "widgets/app_scope_fixture.h"

#include "state/repository/task_repository_provider.h"
#include "widgets/toolbar/timeline_toolbar.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tavrin::test {

class ToolbarTest : public AppScopeTest {
protected:
    void SetUp() override
    {
        AppScopeTest::SetUp();
        bar = new widgets::TimelineToolbar(host);
        bar->setGeometry(0, 400, 1360, 36);
        bar->rebuildNow();
    }
    void TearDown() override
    {
        delete bar;
        AppScopeTest::TearDown();
    }

    widgets::ToolbarRow& toolRow() { return *bar->row(); }
    // Lets queued rebuilds run.
    void settleBar()
    {
        drainEvents(10);
        bar->rebuildNow();
    }
    const widgets::ToolIcon* icon(const QString& key)
    {
        auto* control = dynamic_cast<const widgets::ToolIconControl*>(toolRow().control(key));
        return control ? &control->icon() : nullptr;
    }
    QString tip(const QString& key)
    {
        const widgets::ToolbarControl* control = toolRow().control(key);
        return control ? control->tooltip(0) : QStringLiteral("<missing %1>").arg(key);
    }
    bool enabled(const QString& key)
    {
        const widgets::ToolIcon* i = icon(key);
        return i && bool(i->onTap);
    }
    // A click by the pointer on the control's middle (or at dx from its left).
    void click(const QString& key, std::optional<double> dx = std::nullopt)
    {
        const auto r = toolRow().rectOf(key);
        ASSERT_TRUE(r) << key.toStdString() << " is not on the bar";
        const QPointF at = dx ? QPointF(r->left() + *dx, r->center().y()) : r->center();
        QTest::mouseClick(&toolRow(), Qt::LeftButton, {}, at.toPoint());
        settleBar();
    }
    QStringList keys()
    {
        QStringList out;
        for (const auto& control : toolRow().controls())
            out << control->key();
        return out;
    }

    widgets::TimelineToolbar* bar = nullptr;
};

} // namespace tavrin::test
