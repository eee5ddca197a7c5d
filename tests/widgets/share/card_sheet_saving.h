#pragma once

// Presses a share sheet's "Save image" and waits for the save to end,
// checking the button turns to "Saving…" at once.

#include "support/wait.h"
#include "widgets/share/card_sheet.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::test {

template <typename Sheet>
void pressSaveAndWait(const QPointer<Sheet>& sheet)
{
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isSaving()) << "the button turns to Saving… at once";
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Saving…"));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isSaving(); }, 20000));
}

} // namespace tavrin::test
