#pragma once

// The one text field of every text-bearing page block: titles, bodies, list
// lines, cells, captions. It keeps its own text while focused and hands the
// whole text to its owner 350 ms after the last keystroke, at once on focus
// loss, on Enter in a one-line field, and before it goes; it never writes to
// the repository itself. A field that knows its task, page and block also
// opens the mention bar for "@" and "[[" and announces itself as the last
// writing focus.

#include "models/text/link_graph.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QTextEdit;

namespace tavrin::widgets::page_blocks {

// How a field's text is drawn; unset parts take the default look (13 px in
// the ink colour, the app's body family).
struct BlockTextStyle {
    double size = 13;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
    std::optional<QString> family;
    std::optional<QColor> color;

    bool operator==(const BlockTextStyle&) const = default;
};

struct BlockFieldParams {
    QString text;
    QString hint;
    std::function<void(const QString& text)> onChanged;
    std::optional<BlockTextStyle> style;
    bool multiline = false;
    bool autofocus = false;
    std::optional<QString> taskId;
    std::optional<int> page;
    std::optional<QString> blockId;
    bool markup = false;
};

class BlockField : public QWidget {
    Q_OBJECT

public:
    explicit BlockField(BlockFieldParams params, QWidget* parent = nullptr);
    ~BlockField() override;

    // The owner rebuilt the field: a focused field keeps what the user
    // types; an unfocused one takes a new owner text, selection cleared.
    void setParams(BlockFieldParams params);
    const BlockFieldParams& params() const { return m_params; }

    QString text() const;
    QTextEdit* editor() const { return m_edit; }
    bool savePending() const { return m_saveTimer.isActive(); }
    // Present only when task id, page and block id are all given.
    std::optional<models::WritingTarget> target() const;

    // A pending edit reaches the owner now; nothing pending does nothing.
    void flushPending();

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyStyle();
    void schedule();
    void userEdited();
    void focusChanged(bool focused);
    int editHeight(int width) const;

    BlockFieldParams m_params;
    QTextEdit* m_edit = nullptr;
    QTimer m_saveTimer;
    bool m_ownEdit = false;
    bool m_askedFocus = false;
};

} // namespace tavrin::widgets::page_blocks
