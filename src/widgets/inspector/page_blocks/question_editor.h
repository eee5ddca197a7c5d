#pragma once

// The question block: the question, and under it the answer control of the
// block's question type (a field, two buttons, or a list of options with
// round markers or tick boxes). Changing the type never clears an answer.

#include "widgets/inspector/page_blocks/ghost_button.h"
#include "widgets/inspector/page_blocks/painted_editor.h"

#include <QList>
#include <QPointer>

namespace tavrin::widgets::page_blocks {

namespace question {
// The body after a tap on "Yes" ("yes") or "No" ("no"): the answer again
// clears it.
QString afterYesNoTap(const QString& body, const QString& value);
bool yesNoChosen(const QString& body, const QString& value);
// Whether the option shows chosen: a non-empty trimmed text equal to the
// trimmed answer.
bool optionChosen(const QString& option, const QString& body);
// The body after a tap on the option's marker.
QString afterOptionTap(const QString& body, const QString& option);
} // namespace question

// An editable list of option texts, each with a marker before it and a
// remove button after it, and "Option" under them.
class QuestionOptions : public QWidget {
    Q_OBJECT

public:
    struct Marker {
        Glyph glyph;
        QColor ink;
        QString tooltip;
    };
    struct Args {
        QStringList options;
        std::function<void(int, const QString&)> onText;
        std::function<void()> onAdd;
        std::function<void(int)> onRemove;
        std::function<void(int)> onMarker;
        std::function<Marker(int)> marker;
        theme::TavrixColors colors;
    };

    explicit QuestionOptions(QWidget* parent);
    void setArgs(Args args);

    int rowCount() const { return int(m_rows.size()); }
    BlockField* field(int i) const { return m_rows.value(i).field; }
    TapGlyph* marker(int i) const { return m_rows.value(i).marker; }
    TapGlyph* removeButton(int i) const { return m_rows.value(i).remove; }
    GhostButton* addButton() const { return m_add; }
    // Every field hands over what it holds before the list changes shape.
    void flushFields();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }
    bool event(QEvent*) override;

private:
    int arrange(int width, bool apply) const;

    struct Row {
        TapGlyph* marker = nullptr;
        BlockField* field = nullptr;
        TapGlyph* remove = nullptr;
    };
    Args m_args;
    QList<Row> m_rows;
    GhostButton* m_add;
};

class QuestionEditor : public PaintedEditor {
    Q_OBJECT

public:
    QuestionEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~QuestionEditor() override;

    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;
    const models::PageBlock& block() const { return m_block; }

    BlockField* questionField() const { return m_question; }
    BlockField* answerField() const { return m_answer; }
    GhostButton* yesButton() const { return m_yes; }
    GhostButton* noButton() const { return m_no; }
    QuestionOptions* options() const { return m_options; }

    void tapYesNo(const QString& value);
    void setCheck(int index, const models::PageBlockCheck& check);
    void setOption(int index, const QString& text);

protected:
    int arrange(int width, bool apply) const override;
    void restyle() override { build(); }

private:
    void build();
    void buildYesNo();

    BlockField* m_question;
    QPointer<BlockField> m_answer;
    QPointer<GhostButton> m_yes;
    QPointer<GhostButton> m_no;
    QString m_yesNoShown; // the answer the two buttons were made for
    QPointer<QuestionOptions> m_options;
    std::optional<models::QuestionType> m_builtFor;
};

} // namespace tavrin::widgets::page_blocks
