#pragma once

// Presses a share sheet's "Save image" and waits for the save to end,
// checking the button turns to "Saving…" at once; reads back what the one
// save offered and wrote.

#include "exchange/fake_dialogs.h"
#include "support/wait.h"
#include "widgets/share/card_sheet.h"

#include <QImage>
#include <QImageReader>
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

// The only save request: its title, the png extension and the proposed
// name; then the file at path, a 1080 x 1920 PNG with alpha.
inline QImage savedCardPng(const FakeDialogs& dialogs, const QString& path, const QString& title,
                           const QString& proposedName)
{
    EXPECT_EQ(dialogs.saves.size(), 1);
    if (dialogs.saves.isEmpty())
        return {};
    EXPECT_EQ(dialogs.saves[0].title, title);
    EXPECT_EQ(dialogs.saves[0].extension, QStringLiteral("png"));
    EXPECT_EQ(dialogs.saves[0].proposedName, proposedName);
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage saved = reader.read();
    EXPECT_EQ(saved.size(), QSize(1080, 1920));
    EXPECT_TRUE(saved.hasAlphaChannel());
    return saved;
}

} // namespace tavrin::test
