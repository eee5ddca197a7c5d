/*
 * Holds the editors for text, titled text and code blocks, and the painted divider and spacer. In
 * the text editors, refresh turns m_block into field params whose callbacks copy the block, change
 * one member and pass the copy to changed. arrange either measures or lays out the same fields,
 * and paintEvent draws frames with offsets that must agree with it. Constructors end with refresh,
 * once the widgets it needs exist. Divider and spacer have no fields; they watch the theme colors
 * and repaint when those change.
 */
#include "widgets/inspector/page_blocks/text_editors.h"

#include "models/pages/page_table.h"
#include "models/pages/slash_insert.h"
#include "theme/app_colors.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/icon_font.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;
using models::PageBlockKind;

namespace {

// Some of the literals hold characters outside ASCII, such as the ellipsis, so they are decoded as
// UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

// A slash-made table starts with the add bar's default grid, so it can be
// edited at all.
constexpr int kSlashTableColumns = 3;
constexpr int kSlashTableRows = 2;

} // namespace

// ---- text ----

TextEditor::TextEditor(PageBlock block, BlockChanged onChanged, QString taskId, int page, QWidget* parent)
    : FieldEditor(std::move(block), std::move(onChanged), std::move(taskId), page, parent)
{
    refresh();
}

void TextEditor::refresh()
{
    // Edits go through bodyChanged instead of straight to changed, because a line break at the end
    // may complete a slash command.
    BlockFieldParams p = targeted(params(m_block.body, s("Write\u2026  (**bold**, *italic*, - list, - [ ] to-do, > quote)"),
                                         std::nullopt, true, [this](const QString& text) { bodyChanged(text); }));
    p.markup = true;
    // Focus is asked for only while the block is empty, so a block that has text does not request
    // the caret.
    p.autofocus = m_block.isEmpty();
    place(m_body, std::move(p));
}

int TextEditor::arrange(int width, bool apply) const
{
    const int h = fieldHeight(m_body, width);
    if (apply)
        m_body->setGeometry(0, 0, width, h);
    return h;
}

// Stores the text, unless it ends in a line break right after a slash command that matches a block
// kind and the page can insert blocks; then the command is removed and a new block of that kind
// follows this one.
void TextEditor::bodyChanged(const QString& text)
{
    PageBlock changedBlock = m_block;
    changedBlock.body = text;
    const PageContents* page = pageContentsHostOf(this);
    if (text.endsWith(u'\n') && page && page->insertAfter) {
        const QString command = text.chopped(1);
        const auto run = models::slashRunAt(command, command.size());
        const auto kind = run ? models::SlashInsert::best(run->query) : std::nullopt;
        if (kind) {
            // Cuts the command and the blanks before it. For "Notes /tab" with the run at offset
            // 6, "Notes " is left and becomes "Notes".
            QString kept = command.left(run->offset);
            while (!kept.isEmpty() && kept.back().isSpace())
                kept.chop(1);
            changedBlock.body = kept;
            // Copied first, since m_block may be replaced while changed runs.
            const QString afterId = m_block.id;
            changed(changedBlock);
            // The field still shows the typed command, so its text is replaced as well as the
            // stored body.
            if (m_body)
                m_body->replaceText(kept);
            PageBlock fresh = models::blankPageBlock(*kind);
            // A table without cells would show neither grid nor buttons in TableEditor, leaving no
            // way to fill it.
            if (fresh.kind == PageBlockKind::table && fresh.cells.isEmpty())
                fresh.cells = models::emptyGrid(kSlashTableColumns, kSlashTableRows);
            page->insertAfter(afterId, fresh);
            return;
        }
    }
    changed(changedBlock);
}

// ---- heading, subtitle, quote, callout ----

TitledTextEditor::TitledTextEditor(PageBlock block, BlockChanged onChanged, QString taskId, int page,
                                   QWidget* parent)
    : FieldEditor(std::move(block), std::move(onChanged), std::move(taskId), page, parent)
{
    refresh();
}

// The kind decides which fields are placed: a subtitle has just a title, a callout just a body,
// and heading and quote have both. In each case one field, the main text, is the targeted one.
void TitledTextEditor::refresh()
{
    // The block is copied when the edit arrives, not when refresh runs, so a title edit keeps the
    // body stored in the meantime, and the other way round.
    const auto toTitle = [this](const QString& text) {
        PageBlock b = m_block;
        b.title = text;
        changed(b);
    };
    const auto toBody = [this](const QString& text) {
        PageBlock b = m_block;
        b.body = text;
        changed(b);
    };
    const theme::TavrixColors& c = colors();
    const bool empty = m_block.isEmpty();
    switch (m_block.kind) {
    case PageBlockKind::heading: {
        BlockFieldParams title = params(m_block.title, s("Title"), styled(15, c.text, QFont::Bold), false, toTitle);
        title.autofocus = empty;
        place(m_title, std::move(title));
        place(m_body, targeted(params(m_block.body, s("What this section is about\u2026"), std::nullopt, true, toBody)));
        break;
    }
    case PageBlockKind::subtitle: {
        BlockTextStyle style = styled(15, c.textMuted);
        style.lineHeight = 1.3;
        BlockFieldParams title = targeted(params(m_block.title, s("A line about it\u2026"), style, true, toTitle));
        title.autofocus = empty;
        place(m_title, std::move(title));
        break;
    }
    case PageBlockKind::quote: {
        BlockTextStyle style = styled(13, c.text);
        style.italic = true;
        style.lineHeight = 1.45;
        BlockFieldParams body = targeted(params(m_block.body, s("quoted\u2026"), style, true, toBody));
        body.autofocus = empty;
        place(m_body, std::move(body));
        place(m_title, params(m_block.title, s("\u2014 who said it"), styled(11, c.textFaint), false, toTitle));
        break;
    }
    default: { // callout
        BlockFieldParams body = targeted(params(m_block.body, s("the thing not to forget\u2026"), std::nullopt, true, toBody));
        body.autofocus = empty;
        place(m_body, std::move(body));
        break;
    }
    }
}

// Room for what paintEvent draws. The callout's left inset is 14 up to the glyph, 15 for the glyph
// and 8 after it, 37 in all; at a width of 300 that leaves 300 - 37 - 12 = 251 for the text.
QMargins TitledTextEditor::insets() const
{
    switch (m_block.kind) {
    case PageBlockKind::quote: return {15, 8, 12, 8};
    case PageBlockKind::callout: return {14 + 15 + 8, 9, 12, 9};
    default: return {};
    }
}

// Stacks the fields that exist inside the insets and returns the full height. A quote with a body
// of 40 and a title of 16 needs 8 + 40 + 4 + 16 + 8 = 76.
int TitledTextEditor::arrange(int width, bool apply) const
{
    const QMargins m = insets();
    const int inner = std::max(1, width - m.left() - m.right());
    int y = m.top();
    // The quote's attribution stands under the quotation; elsewhere the
    // title comes first.
    QList<BlockField*> order;
    if (m_block.kind == PageBlockKind::quote)
        order = {m_body, m_title};
    else
        order = {m_title, m_body};
    bool first = true;
    for (BlockField* f : order) {
        if (!f)
            continue;
        // The gap goes between two fields only, so a block with a single field gets none.
        if (!first)
            y += m_block.kind == PageBlockKind::quote ? 4 : 2;
        first = false;
        const int h = fieldHeight(f, inner);
        if (apply)
            f->setGeometry(m.left(), y, inner, h);
        y += h;
    }
    return y + m.bottom();
}

// Heading and subtitle have no frame. For the others the bar at the left edge is painted after the
// box and clipped to it, so it follows the rounded corners.
void TitledTextEditor::paintEvent(QPaintEvent*)
{
    const theme::TavrixColors& c = colors();
    if (m_block.kind != PageBlockKind::quote && m_block.kind != PageBlockKind::callout)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    if (m_block.kind == PageBlockKind::quote) {
        p.setPen(QPen(theme::color(c.borderSoft), 1));
        p.setBrush(theme::withOpacity(c.surface, 0.35));
        p.drawPath(shape);
        p.setClipPath(shape);
        p.fillRect(QRectF(0, 0, 3, height()), theme::withOpacity(c.accentAlt, 0.75));
        return;
    }
    p.setPen(QPen(theme::withOpacity(c.accent, 0.22), 1));
    p.setBrush(theme::withOpacity(c.accent, 0.08));
    p.drawPath(shape);
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, 3.5, height()), theme::color(c.accent));
    p.restore();
    // The x and width match the first two parts of the callout's left inset, which keeps the glyph
    // clear of the text.
    paintGlyph(p, QRectF(14, insets().top() + 1, 15, 15), Glyph::lightbulb, theme::color(c.accent));
}

// ---- code ----

CodeEditor::CodeEditor(PageBlock block, BlockChanged onChanged, QString taskId, int page, QWidget* parent)
    : FieldEditor(std::move(block), std::move(onChanged), std::move(taskId), page, parent)
{
    // Must be made before refresh, which sets its colors and visibility without a check.
    m_copy = new IconButton(Glyph::contentCopy, 12, s("Copy code"), [this] { copyCode(); }, this);
    refresh();
}

void CodeEditor::copyCode()
{
    // What was last stored, not what the field holds unsaved.
    QGuiApplication::clipboard()->setText(m_block.body);
    showSnackBar(this, s("Code copied"), kNoticeMs);
}

void CodeEditor::refresh()
{
    const theme::TavrixColors& c = colors();
    BlockTextStyle language = styled(11, c.textMuted);
    language.family = monospaceFamily();
    place(m_language, params(m_block.title, s("language (optional)"), language, false, [this](const QString& text) {
        PageBlock b = m_block;
        b.title = text;
        changed(b);
    }));
    BlockTextStyle code = styled(12, c.text);
    code.family = monospaceFamily();
    code.lineHeight = 1.45;
    BlockFieldParams body = targeted(params(m_block.body, s("paste or write code\u2026"), code, true, [this](const QString& text) {
        PageBlock b = m_block;
        b.body = text;
        changed(b);
    }));
    body.autofocus = m_block.isEmpty();
    place(m_code, std::move(body));
    // The cast holds because the constructor stores an IconButton in m_copy.
    static_cast<IconButton*>(m_copy)->setColors(c);
    // arrange uses the same test to decide whether the language field leaves room for the button,
    // so the two must change together.
    m_copy->setVisible(!m_block.body.trimmed().isEmpty());
}

// From the top come a gap of 4, the strip with the language and the button, a 1 px line, 6 px of
// padding, the code and 6 px more.
int CodeEditor::arrange(int width, bool apply) const
{
    constexpr int top = 4;
    constexpr int side = 9;
    constexpr int button = 20;
    const bool copy = !m_block.body.trimmed().isEmpty();
    if (apply) {
        // The terminal glyph takes 12 px after the side margin, then a gap of 6, so the field
        // starts at 27. At a width of 300 it is 240 wide with the button, which starts at 271, and
        // 264 without.
        const int langX = side + 12 + 6;
        const int langW = std::max(1, width - langX - side - (copy ? button + 4 : 0));
        const int langH = fieldHeight(m_language, langW);
        m_language->setGeometry(langX, top + (kStrip - langH) / 2, langW, langH);
        m_copy->setGeometry(width - side - button, top + (kStrip - button) / 2, button, button);
    }
    const int codeW = std::max(1, width - 20);
    const int codeH = fieldHeight(m_code, codeW);
    if (apply)
        m_code->setGeometry(10, top + kStrip + 1 + 6, codeW, codeH);
    return top + kStrip + 1 + 6 + codeH + 6;
}

void CodeEditor::paintEvent(QPaintEvent*)
{
    const theme::TavrixColors& c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Starts 4 px down, like the top gap in arrange; the strip and its line below use the same
    // offset.
    const QRectF box = QRectF(0, 4, width(), height() - 4).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(c.background));
    p.drawPath(shape);
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 4, width(), kStrip), theme::withOpacity(c.surface, 0.85));
    p.fillRect(QRectF(0, 4 + kStrip, width(), 1), theme::color(c.borderSoft));
    p.restore();
    // The outline is drawn after the strip, which would otherwise cover its upper part.
    p.setPen(QPen(theme::color(c.borderSoft), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    paintGlyph(p, QRectF(9, 4 + (kStrip - 12) / 2.0, 12, 12), Glyph::terminal, theme::color(c.textFaint));
}

// ---- divider and spacer ----

DividerBlock::DividerBlock(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ref.setOnChange([this](WidgetRef::Phase) { update(); });
}

// The colors are watched inside the paint pass, and the callback set in the constructor asks for a
// repaint when they change.
void DividerBlock::paintEvent(QPaintEvent*)
{
    WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Paint);
    const theme::TavrixColors c = m_ref.watch(theme::appColorsProvider);
    QPainter p(this);
    p.fillRect(QRect(0, 6, width(), 1), theme::color(c.border));
}

SpacerBlock::SpacerBlock(PageBlock block, QWidget* parent) : BlockEditor(parent), m_block(std::move(block))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ref.setOnChange([this](WidgetRef::Phase) { update(); });
}

// With the same space the block is only stored. Otherwise the size hint has changed, and
// updateGeometry makes the layout read it again.
void SpacerBlock::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    if (block.space == m_block.space) {
        m_block = block;
        return;
    }
    m_block = block;
    updateGeometry();
    update();
}

// The vertical policy is fixed, so this hint is the spacer's height. 12.6 gives 13, -5 gives 0 and
// 5000 gives 4000. The finite check comes first because clamp lets NaN through, and rounding NaN
// to an integer has no defined result; infinity also falls back to the default.
QSize SpacerBlock::sizeHint() const
{
    const double space = std::isfinite(m_block.space) ? std::clamp(m_block.space, 0.0, 4000.0) : PageBlock::kDefaultSpace;
    return {120, int(std::lround(space))};
}

void SpacerBlock::paintEvent(QPaintEvent*)
{
    WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Paint);
    const theme::TavrixColors c = m_ref.watch(theme::appColorsProvider);
    QPainter p(this);
    // The line runs through the middle: a spacer 24 high has it at y = 12.
    p.fillRect(QRect(0, height() / 2, width(), 1), theme::withOpacity(c.borderSoft, 0.6));
}

} // namespace tavrin::widgets::page_blocks
