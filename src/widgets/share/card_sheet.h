#pragma once

// The frame of the sheets that save a share card as an image (the task
// card, the recap poster): a dialog over a barrier that dims the window,
// the title and close button, the ground picker and the mark switch, the
// card over a checkerboard that never reaches the file, and the save button
// that offers the picture through the save dialog.

#include "platform/base/async.h"
#include "widgets/share/card_background.h"
#include "widgets/views/dialog_frame.h"

#include <QImage>
#include <QPointer>
#include <QTimer>

#include <functional>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace tavrin::widgets {

class CardBackgroundPicker;
class CardMarkScope;
class WatermarkControl;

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

class CardSheet : public views::DialogFrame {
    Q_OBJECT
public:
    static constexpr double kRadius = 14;
    static constexpr int kMaxWidth = 420;

    ~CardSheet() override;

    const CardBackground& background() const { return m_background; }
    void setBackground(CardBackground background);
    bool markShown() const { return m_markShown; }
    void setMarkShown(bool shown);
    bool isSaving() const { return m_saving; }

    CardBackgroundPicker* picker() const { return m_picker; }
    WatermarkControl* markControl() const { return m_markControl; }
    FlexSaveButton* saveButton() const { return m_save; }
    // Whether the checkerboard shows behind the card (transparent ground).
    bool isCheckered() const;

protected:
    // The frame with its header; the sheet adds its pieces to column(),
    // then the style controls, the preview and the save button, then
    // calls finish().
    CardSheet(QWidget* parent, const QString& name, const QString& title);

    QVBoxLayout* column() const { return m_column; }
    QWidget* content() const { return m_content; }
    void addStyleControls();
    // A box of the card's size in parent: the checkerboard under the mark
    // scope, which is the card's parent.
    CardMarkScope* addCardBox(QWidget* parent, QSize size);
    // The preview scrolls vertically and wants `natural` px of height.
    QScrollArea* addPreview(QWidget* stage, int natural);
    // `failure` names what a failed save logs.
    void addSaveButton(const QString& failure, std::function<Task<void>()> save);
    void finish();

    // The ground changed: the card repaints on it.
    virtual void groundChanged() = 0;

    // Paints off the UI thread, offers the PNG and shows where it went; a
    // failure clears the saving state and is passed on. Nothing while a
    // save runs.
    Task<void> saveImage(std::function<QImage()> paint, QString baseName, QString dialogTitle);

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void setSaving(bool saving);
    void place();

    CardBackground m_background;
    bool m_markShown = true;
    bool m_saving = false;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    CardBackgroundPicker* m_picker = nullptr;
    WatermarkControl* m_markControl = nullptr;
    QWidget* m_checker = nullptr;
    CardMarkScope* m_scope = nullptr;
    QScrollArea* m_area = nullptr;
    int m_previewHeight = 0;
    FlexSaveButton* m_save = nullptr;
    QPointer<QWidget> m_barrier;
};

} // namespace tavrin::widgets
