/*
 * Edits the two blocks that hold a web address, which both keep as the first entry of the block's
 * links. restyle() pushes the kept block into the child widgets and then lays them out again.
 * Typing goes the other way: a field's callback copies the block, changes one part and hands the
 * copy to the owner. The button's face and the preview card follow the address as it changes, and
 * both destructors flush pending text before anything is torn down.
 */
#include "widgets/inspector/page_blocks/link_editors.h"

#include "widgets/common/open_link.h"
#include "widgets/inspector/page_blocks/block_look.h"
#include "widgets/share/link_preview_card.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;
using theme::color;

namespace links {

QString buttonLabel(const QString& title)
{
    // Trimming only decides whether the title is blank. A title such as " Go " comes back with its
    // spaces.
    return title.trimmed().isEmpty() ? QStringLiteral("Button") : title;
}

quint32 labelColor(quint32 accent)
{
    // The comparison is strict, so an accent at exactly 0.5 gets the light ink. White, with a
    // luminance of 1, gets the dark one.
    return theme::relativeLuminance(accent) > 0.5 ? 0xFF141312u : 0xFFFAF8F5u;
}

} // namespace links

namespace {
constexpr int kFaceHeight = 36;
} // namespace

ButtonFace::ButtonFace(QWidget* parent) : QWidget(parent) {}

void ButtonFace::setFace(const QString& label, const QString& address, const theme::TavrixColors& colors)
{
    m_label = label;
    m_address = address;
    m_colors = colors;
    // showsArrow() reads m_address, so the address must be stored before the cursor is chosen.
    setCursor(showsArrow() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(label);
    update();
}

bool ButtonFace::showsArrow() const { return isOpenableLink(m_address); }

void ButtonFace::press()
{
    // press() is public and can be called without a mouse, so the address is checked here as well
    // as for the cursor.
    if (showsArrow())
        openLink(this, m_address);
}

QSize ButtonFace::sizeHint() const { return {200, kFaceHeight}; }

void ButtonFace::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color(m_colors.accent));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    const QColor ink = color(links::labelColor(m_colors.accent));
    const QFont font = blockFont(this, 13, 700);
    const QFontMetricsF fm(font);
    const bool arrow = showsArrow();
    // A gap of 5 plus a 13 pixel arrow. At width 200 with the arrow, room is 200 - 24 - 18 = 158.
    // A label 60 wide then starts at (200 - 60 - 18) / 2 = 61 and the arrow at 126, leaving 61
    // free on both sides.
    const double extra = arrow ? 5 + 13 : 0;
    const double room = std::max(0.0, width() - 24 - extra);
    const QString shown = fm.elidedText(m_label, Qt::ElideRight, room);
    const double textWidth = std::min(room, fm.horizontalAdvance(shown));
    const double x = (width() - textWidth - extra) / 2;
    p.setFont(font);
    p.setPen(ink);
    // The extra pixel of width leaves room for rounding in the measured text.
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (arrow)
        paintGlyph(p, QRectF(x + textWidth + 5, (height() - 13) / 2.0, 13, 13), kOpenInNew, ink);
}

void ButtonFace::mouseReleaseEvent(QMouseEvent* e)
{
    // Letting go outside the face cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        press();
}

// ---- button ----

ButtonEditor::ButtonEditor(const PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent), m_face(new ButtonFace(this)),
      m_label(new BlockField({}, this)), m_address(new BlockField({}, this))
{
    m_label->setObjectName(QStringLiteral("buttonLabel"));
    m_address->setObjectName(QStringLiteral("buttonAddress"));
    restyle();
}

ButtonEditor::~ButtonEditor() { settleFields(); }

void ButtonEditor::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    restyle();
}

void ButtonEditor::restyle()
{
    const theme::TavrixColors& c = colors();
    // value(0) gives an empty string when the block has no links, so a new block needs no special
    // case.
    m_face->setFace(links::buttonLabel(m_block.title), m_block.links.value(0), c);
    BlockFieldParams label;
    label.text = m_block.title;
    label.hint = QStringLiteral("Button label");
    label.style = fieldStyle(13, c.text);
    label.onChanged = [this](const QString& text) {
        // Copies the block as it is when the text arrives, not as it was when the callback was
        // made, so an edit to the other field is not undone.
        PageBlock next = m_block;
        next.title = text;
        emitBlock(next);
    };
    m_label->setParams(std::move(label));
    BlockFieldParams address;
    address.text = m_block.links.value(0);
    address.hint = QStringLiteral("https://\u2026");
    address.style = fieldStyle(12, c.accentAlt);
    address.onChanged = [this](const QString& text) {
        PageBlock next = m_block;
        // Replaces the whole list, so entries after the first are dropped. The text is stored as
        // typed, while the embed editor trims it.
        next.links = QStringList{text};
        emitBlock(next);
    };
    m_address->setParams(std::move(address));
    relayout();
}

// Face, label and address are stacked with gaps of 6 and 3. With fields 20 and 18 high the total
// is 36 + 6 + 20 + 3 + 18 = 83.
int ButtonEditor::arrange(int width, bool apply) const
{
    if (apply)
        m_face->setGeometry(0, 0, width, kFaceHeight);
    int y = kFaceHeight + 6;
    const int lh = m_label->heightForWidth(width);
    if (apply)
        m_label->setGeometry(0, y, width, lh);
    y += lh + 3;
    const int ah = m_address->heightForWidth(width);
    if (apply)
        m_address->setGeometry(0, y, width, ah);
    return y + ah;
}

// ---- embed ----

EmbedEditor::EmbedEditor(const PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent)
{
    BlockFieldParams params;
    params.autofocus = block.isEmpty();
    m_address = new BlockField(std::move(params), this);
    m_address->setObjectName(QStringLiteral("embedAddress"));
    restyle();
}

EmbedEditor::~EmbedEditor() { settleFields(); }

void EmbedEditor::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    restyle();
}

void EmbedEditor::restyle()
{
    const QString shown = address();
    const bool openable = isOpenableLink(shown);
    // The card stays while the trimmed address is the same, so typing a trailing space does not
    // rebuild it. Clearing the pointer here lets the next step build a card for the new address in
    // the same call.
    if (m_card && (!openable || m_card->address() != shown)) {
        discard(m_card);
        m_card = nullptr;
    }
    if (openable && !m_card) {
        m_card = new LinkPreviewCard(shown, this);
        // A child made after its parent is on screen stays hidden until it is shown.
        m_card->show();
    }
    // Starts from the field's present params so that the autofocus set in the constructor is
    // carried over.
    BlockFieldParams params = m_address->params();
    params.text = shown;
    params.hint = QStringLiteral("Paste a link: https://\u2026");
    params.style = fieldStyle(12, colors().accentAlt);
    params.onChanged = [this](const QString& text) {
        PageBlock next = m_block;
        next.links = QStringList{text.trimmed()};
        // Stored before restyle(), which reads the address from m_block to choose the card. While
        // closing, restyle() is skipped so that the destructor does not build a new card, but the
        // owner still gets the text.
        m_block = next;
        if (!closing())
            restyle();
        if (m_onChanged)
            m_onChanged(next);
    };
    m_address->setParams(std::move(params));
    relayout();
}

int EmbedEditor::arrange(int width, bool apply) const
{
    int y = 0;
    if (m_card) {
        const int h = m_card->heightForWidth(width);
        if (apply)
            m_card->setGeometry(0, 0, std::min(width, LinkPreviewCard::kMaxWidth), h);
        y += h + 6;
    }
    const int ah = m_address->heightForWidth(width);
    if (apply)
        m_address->setGeometry(0, y, width, ah);
    return y + ah;
}

} // namespace tavrin::widgets::page_blocks
