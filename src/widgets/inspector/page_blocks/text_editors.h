#pragma once

// The editors of the text-like blocks: text (live markup and the slash
// insert), heading, subtitle, quote, callout and code; and the divider and
// spacer, which have no text.

#include "widgets/inspector/page_blocks/field_editor.h"
#include "widgets/inspector/page_blocks/block_look.h"

namespace tavrin::widgets::page_blocks {

// The body in the writing look; a slash command typed at its end and
// handed over with a final line break becomes a new block after it.
class TextEditor : public FieldEditor {
    Q_OBJECT
public:
    TextEditor(models::PageBlock block, BlockChanged onChanged, QString taskId, int page, QWidget* parent = nullptr);
    ~TextEditor() override { closeFields(); }
    BlockField* bodyField() const { return m_body; }

protected:
    void refresh() override;
    int arrange(int width, bool apply) const override;

private:
    void bodyChanged(const QString& text);
    BlockField* m_body = nullptr;
};

// Heading, subtitle, quote and callout: one or two fields over a painted
// box.
class TitledTextEditor : public FieldEditor {
    Q_OBJECT
public:
    TitledTextEditor(models::PageBlock block, BlockChanged onChanged, QString taskId, int page,
                     QWidget* parent = nullptr);
    ~TitledTextEditor() override { closeFields(); }
    // The field stored in the title and the one stored in the body; either
    // may be absent.
    BlockField* titleField() const { return m_title; }
    BlockField* bodyField() const { return m_body; }

protected:
    void refresh() override;
    int arrange(int width, bool apply) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins insets() const;
    BlockField* m_title = nullptr;
    BlockField* m_body = nullptr;
};

class CodeEditor : public FieldEditor {
    Q_OBJECT
public:
    static constexpr int kStrip = 26;
    static constexpr int kNoticeMs = 2000;

    CodeEditor(models::PageBlock block, BlockChanged onChanged, QString taskId, int page, QWidget* parent = nullptr);
    ~CodeEditor() override { closeFields(); }
    BlockField* languageField() const { return m_language; }
    BlockField* codeField() const { return m_code; }
    // Shown only while the stored code holds more than white space.
    QWidget* copyButton() const { return m_copy; }
    // Puts the stored code on the clipboard and shows "Code copied".
    void copyCode();

protected:
    void refresh() override;
    int arrange(int width, bool apply) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    BlockField* m_language = nullptr;
    BlockField* m_code = nullptr;
    QWidget* m_copy = nullptr;
};

class DividerBlock : public QWidget {
    Q_OBJECT
public:
    explicit DividerBlock(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {120, 13}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WidgetRef m_ref{this};
};

class SpacerBlock : public BlockEditor {
    Q_OBJECT
public:
    explicit SpacerBlock(models::PageBlock block, QWidget* parent = nullptr);
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    models::PageBlock m_block;
    WidgetRef m_ref{this};
};

} // namespace tavrin::widgets::page_blocks
