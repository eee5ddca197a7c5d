#pragma once

// The live field of the one canvas text being edited, laid over its painted
// box at the canvas's zoom. Typing saves 400 ms after the last key; losing
// the focus with nothing but white space in it asks for the item's removal.
// A field that goes while a save is pending hands that text over first.

#include <QPlainTextEdit>
#include <QTimer>

#include <functional>

namespace tavrin::widgets::canvas {

inline constexpr int kTextSavePauseMs = 400;

class TextItemEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString&)> onChanged; // after the pause
        std::function<void()> onBlank;                 // focus lost while blank
        std::function<void()> onEdited;                // every change (the box grows)
        std::function<void()> onPress;                 // a press in the field
    };
    TextItemEditor(QString itemId, const QString& text, Hooks hooks, QWidget* parent);
    ~TextItemEditor() override;

    const QString& itemId() const { return m_itemId; }
    bool pending() const { return m_pause.isActive(); }
    // Sends a pending text now; nothing when none is pending.
    void flush();
    // The look: the item's colour, the font at the zoom, the caret in the accent.
    void setLook(quint32 ink, quint32 hint, quint32 caret, const QFont& font);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_itemId;
    Hooks m_hooks;
    QTimer m_pause;
    quint32 m_caret = 0;
};

} // namespace tavrin::widgets::canvas
