#pragma once

// The blocks that hold a web address: a button that opens it, and an
// embedded link shown as a preview card.

#include "widgets/inspector/page_blocks/painted_editor.h"
#include "widgets/share/link_preview_card.h"

#include <QPointer>

namespace tavrin::widgets::page_blocks {

namespace links {
// The label on the button: the title, or "Button" when it is blank.
QString buttonLabel(const QString& title);
// Dark text on an accent brighter than 0.5 relative luminance, else light.
quint32 labelColor(quint32 accent);
} // namespace links

// The button as it will look; a tap opens an openable address.
class ButtonFace : public QWidget {
    Q_OBJECT

public:
    explicit ButtonFace(QWidget* parent);
    void setFace(const QString& label, const QString& address, const theme::TavrixColors& colors);
    QString label() const { return m_label; }
    bool showsArrow() const;
    // What a tap does.
    void press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString m_label;
    QString m_address;
    theme::TavrixColors m_colors;
};

class ButtonEditor : public PaintedEditor {
    Q_OBJECT

public:
    ButtonEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~ButtonEditor() override;
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    ButtonFace* face() const { return m_face; }
    BlockField* labelField() const { return m_label; }
    BlockField* addressField() const { return m_address; }

protected:
    int arrange(int width, bool apply) const override;
    void restyle() override;

private:

    ButtonFace* m_face;
    BlockField* m_label;
    BlockField* m_address;
};

class EmbedEditor : public PaintedEditor {
    Q_OBJECT

public:
    EmbedEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~EmbedEditor() override;
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    LinkPreviewCard* card() const { return m_card; }
    BlockField* addressField() const { return m_address; }
    QString address() const { return m_block.links.value(0).trimmed(); }

protected:
    int arrange(int width, bool apply) const override;
    void restyle() override;

private:
    QPointer<LinkPreviewCard> m_card;
    BlockField* m_address;
};

} // namespace tavrin::widgets::page_blocks
