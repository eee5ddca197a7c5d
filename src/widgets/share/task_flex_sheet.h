#pragma once

// "Share as image": one completed task as a share card. The user picks the
// card's ground and whether the signature shows, and saves the card as a
// 1080 x 1920 PNG through the save dialog. The sheet shows the task as it
// was when it opened.

#include "data/tables.h"
#include "platform/base/async.h"
#include "widgets/share/card_sheet.h"

#include <QPointer>

namespace tavrin::widgets {

class TaskFlexCard;

// The title made safe as a file name: \ / : * ? " < > | and control
// characters become "-", nothing else changes.
QString flexFileSafe(const QString& text);
// The trimmed title made safe and cut on a character boundary to 100
// characters and 200 UTF-8 bytes (so the proposed name fits 255 bytes), or
// "tavrin-flex" when blank.
QString flexBaseName(const QString& title);

class TaskFlexSheet : public CardSheet {
    Q_OBJECT
public:
    TaskFlexSheet(data::TaskBlock task, QWidget* parent);

    TaskFlexCard* card() const { return m_card; }

    // Renders, encodes and offers the card through the save dialog; a
    // failure clears the saving state and is passed on. Does nothing while a
    // save runs.
    Task<void> save();

protected:
    void groundChanged() override;

private:
    data::TaskBlock m_task;
    TaskFlexCard* m_card = nullptr;
};

// Opens the sheet for the task over the context's window; completes when
// it closes.
Task<void> showTaskFlexSheet(QPointer<QWidget> context, data::TaskBlock task);

} // namespace tavrin::widgets
