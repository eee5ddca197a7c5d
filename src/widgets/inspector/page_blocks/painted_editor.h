#pragma once

// What the painted block editors share: the colour tokens of the scope they
// are shown in (watched, so a theme change repaints them), a height worked
// out for the width by one arrange pass that also places the children, and
// the few glyphs they draw that the glyph set lacks by name.

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/inspector/page_blocks/editor_for_block.h"
#include "widgets/inspector/page_blocks/block_field.h"
#include "widgets/theme/icon_font.h"

#include <QHash>

#include <functional>

namespace tavrin::widgets::page_blocks {

inline constexpr Glyph kSyncAlt = Glyph(0xea18);
inline constexpr Glyph kRadioOn = Glyph(0xe837);
inline constexpr Glyph kRadioOff = Glyph(0xe836);
inline constexpr Glyph kBoxTicked = Glyph(0xe834);
inline constexpr Glyph kBoxEmpty = Glyph(0xe835);
inline constexpr Glyph kArrowDropDown = Glyph(0xe5c5);
inline constexpr Glyph kArrowRight = Glyph(0xe5df);
inline constexpr Glyph kAddPhoto = Glyph(0xe43e);
inline constexpr Glyph kSwap = Glyph(0xe8d4);
inline constexpr Glyph kBrokenImage = Glyph(0xe3ad);
inline constexpr Glyph kAttach = Glyph(0xe226);
inline constexpr Glyph kFile = Glyph(0xe24d);
inline constexpr Glyph kOpenInNew = Glyph(0xe89e);

class PaintedEditor : public BlockEditor {
    Q_OBJECT

public:
    // The block the editor shows, and who takes its edits.
    PaintedEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);

    const theme::TavrixColors& colors() const { return m_colors; }

    bool hasHeightForWidth() const override { return true; }
    // Worked out once per width until the content or a child's size
    // changes: nested groups ask their children again at every level.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(preferredWidth(), heightForWidth(preferredWidth())); }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(std::max(1, width()))); }
    // The width the content needs, without working out its height.
    int contentWidth() const { return preferredWidth(); }

    // Places the children again and tells the card the height may differ.
    void relayout();

protected:
    // Places the children for the width when apply, and answers the height.
    virtual int arrange(int width, bool apply) const = 0;
    // The width the content needs when nothing holds it to another.
    virtual int preferredWidth() const { return 320; }
    // The colours changed (also called once they are first read), or what
    // readMore watches.
    virtual void restyle() {}
    // Watches what else the view shows, in the same pass as the colours.
    virtual void readMore(WidgetRef&) {}
    // Reads the colours and the rest now (else on first show).
    void readWatched();

    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;
    void showEvent(QShowEvent*) override;

    WidgetRef& ref() { return m_ref; }
    // Pending text of every field inside reaches its owner now; subclasses
    // call it first thing in their destructor, while their state lives.
    void settleFields();
    // Set once settleFields ran: the view is not built again.
    bool closing() const { return m_closing; }
    // An edit: the block kept, shown again unless closing, handed over.
    void emitBlock(const models::PageBlock& block);
    // How the kept block is shown again after an edit.
    virtual void showHeld() { restyle(); }

    models::PageBlock m_block;
    BlockChanged m_onChanged;

private:

    WidgetRef m_ref{this};
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    bool m_read = false;
    bool m_closing = false;
    bool m_readQueued = false;
    mutable QHash<int, int> m_heights;
};

// A glyph that acts on a tap inside a round touch area around its centre,
// with a tooltip; what it shows is set from outside.
class TapGlyph : public QWidget {
    Q_OBJECT

public:
    TapGlyph(double glyphSize, double touchRadius, std::function<void()> onTap, QWidget* parent = nullptr);
    void setLook(Glyph glyph, const QColor& ink, const QString& tooltip);
    Glyph glyph() const { return m_glyph; }
    QColor ink() const { return m_ink; }
    void tap()
    {
        if (m_onTap)
            m_onTap();
    }
    // A backing disc behind the glyph (none when transparent).
    void setDisc(const QColor& disc) { m_disc = disc; update(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double m_size;
    double m_radius;
    std::function<void()> m_onTap;
    Glyph m_glyph = Glyph::close;
    QColor m_ink;
    QColor m_disc = Qt::transparent;
};

// Hides the widget and deletes it once the event loop is back: it may be
// the very control whose tap removed it.
void discard(QWidget* widget);
// The same for a field, without its pending text reaching anyone: for
// fields whose place in the block changed under them.
void retireField(BlockField* field);

// One style of the block text field from a size, weight and colour.
BlockTextStyle fieldStyle(double size, quint32 ink, QFont::Weight weight = QFont::Normal);

} // namespace tavrin::widgets::page_blocks
