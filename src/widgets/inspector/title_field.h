#pragma once

// The task's title in the inspector header: saved 500 ms after the last
// keystroke, and at once on Enter, on focus loss and when the field goes.
// A title changed elsewhere (an undo) replaces the text only while the
// field has no focus and nothing is waiting to be saved.

#include <QLineEdit>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tavrin::widgets::inspector {

class TitleField : public QLineEdit {
    Q_OBJECT

public:
    // Saves (task id, text); one repository call each.
    using Save = std::function<void(const QString& taskId, const QString& title)>;

    TitleField(Save save, QWidget* parent = nullptr);
    ~TitleField() override;

    static constexpr int kSaveDelayMs = 500;

    // The shown task: another id first saves for the old one.
    void setTask(const QString& taskId, const QString& title, bool hasIcon, bool locked);
    void setLook(quint32 ink, quint32 faint, double scale);
    void flush();
    bool savePending() const { return m_timer.isActive(); }
    const QString& lastSaved() const { return m_lastSaved; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    Save m_save;
    QString m_taskId;
    QString m_lastSaved;
    QTimer m_timer;
};

// The title field where a title block places it in the page: the field's
// height while the page shows the title, no room while it hides it.
class PlacedTitle : public QWidget {
    Q_OBJECT

public:
    PlacedTitle(TitleField::Save save, QWidget* parent = nullptr);
    TitleField* field() const { return m_field; }
    void setShown(bool shown);
    QSize sizeHint() const override;

    static constexpr int kHeight = 36;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TitleField* m_field;
    bool m_shown = true;
};

} // namespace tavrin::widgets::inspector
