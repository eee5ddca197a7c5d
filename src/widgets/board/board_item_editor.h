#pragma once

// The live text editor of the one card being edited: a note's or
// comment's text, or a section's label, shown over the painted card at its
// place, scale and turn. It saves when it loses the focus (a click
// elsewhere, Enter in a section's field, the editing ending) and then says
// it is done.

#include "data/tables.h"
#include "models/board/board_viewport.h"
#include "theme/tavrix_colors.h"

#include <QGraphicsView>
#include <QString>

#include <functional>

class QGraphicsProxyWidget;
class QLineEdit;
class QTextEdit;

namespace tavrin::widgets::board {

class BoardItemEditor : public QGraphicsView {
    Q_OBJECT
public:
    // `save` gets the text to store (the content of a note or comment, the
    // label of a section), once.
    BoardItemEditor(const data::BoardItem& item, const theme::TavrixColors& colors,
                    std::function<void(const QString& text)> save, QWidget* parent);
    ~BoardItemEditor() override;

    const QString& itemId() const { return m_itemId; }
    bool isSection() const { return m_line != nullptr; }
    // Follows the card's live place, size and turn.
    void place(const data::BoardItem& item, const models::BoardViewport& viewport);
    void takeFocus();
    // Saves (when not saved yet); the editor can then go.
    void finish();
    QString text() const;
    QWidget* field() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_itemId;
    std::function<void(const QString&)> m_save;
    QGraphicsProxyWidget* m_proxy = nullptr;
    QTextEdit* m_text = nullptr;
    QLineEdit* m_line = nullptr;
    bool m_saved = false;
};

} // namespace tavrin::widgets::board
