#pragma once

// "Share as image": one completed task as a share card. The user picks the
// card's ground and whether the signature shows, and saves the card as a
// 1080 x 1920 PNG through the save dialog. The sheet shows the task as it
// was when it opened.

#include "data/tables.h"
#include "platform/base/async.h"
#include "widgets/share/card_background.h"
#include "widgets/share/share_image.h"
#include "widgets/views/dialog_frame.h"

#include <QPointer>
#include <QTimer>

namespace tavrin::widgets {

class CardBackgroundPicker;
class CardMarkScope;
class TaskFlexCard;
class WatermarkControl;

// The title made safe as a file name: \ / : * ? " < > | and control
// characters become "-", nothing else changes.
QString flexFileSafe(const QString& text);
// The trimmed title made safe and cut on a character boundary to 100
// characters and 200 UTF-8 bytes (so the proposed name fits 255 bytes), or
// "tavrin-flex" when blank.
QString flexBaseName(const QString& title);

// The full-width button at the foot of the sheet.
class FlexSaveButton : public QWidget {
    Q_OBJECT
public:
    FlexSaveButton(const views::Look& look, std::function<void()> onPress, QWidget* parent);

    void setSaving(bool saving);
    bool isSaving() const { return m_saving; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    views::Look m_look;
    std::function<void()> m_onPress;
    bool m_saving = false;
    QTimer m_spin;
    int m_angle = 0;
};

class TaskFlexSheet : public views::DialogFrame {
    Q_OBJECT
public:
    static constexpr double kRadius = 14;
    static constexpr int kMaxWidth = 420;

    TaskFlexSheet(data::TaskBlock task, QWidget* parent);
    ~TaskFlexSheet() override;

    const CardBackground& background() const { return m_background; }
    void setBackground(CardBackground background);
    bool markShown() const { return m_markShown; }
    void setMarkShown(bool shown);
    bool isSaving() const { return m_saving; }

    TaskFlexCard* card() const { return m_card; }
    CardBackgroundPicker* picker() const { return m_picker; }
    WatermarkControl* markControl() const { return m_markControl; }
    FlexSaveButton* saveButton() const { return m_save; }
    // Whether the checkerboard shows behind the card (transparent ground).
    bool isCheckered() const;

    // Renders, encodes and offers the card through the save dialog; a
    // failure clears the saving state and is passed on. Does nothing while a
    // save runs.
    Task<void> save();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void setSaving(bool saving);
    void place();

    data::TaskBlock m_task;
    CardBackground m_background;
    bool m_markShown = true;
    bool m_saving = false;
    CardBackgroundPicker* m_picker = nullptr;
    WatermarkControl* m_markControl = nullptr;
    QWidget* m_checker = nullptr;
    CardMarkScope* m_scope = nullptr;
    TaskFlexCard* m_card = nullptr;
    FlexSaveButton* m_save = nullptr;
    QWidget* m_area = nullptr;
    QPointer<QWidget> m_barrier;
};

// Opens the sheet for the task over the context's window; completes when
// it closes.
Task<void> showTaskFlexSheet(QPointer<QWidget> context, data::TaskBlock task);

} // namespace tavrin::widgets
