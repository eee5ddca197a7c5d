/*
 * Edits a TeX source and a caption, with the laid-out formula above them. Typing runs from a
 * field's callback through report, which stores the changed block, lays out the formula and then
 * tells the owner. A change from outside, or of the colours, runs through restyle, which also
 * refills the fields. The formula line keeps the layout result of its current source, and
 * measuring, scrolling and painting all read that result, so it has to be set before they mean
 * anything.
 */
#include "widgets/inspector/page_blocks/equation_editor.h"

#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks/block_look.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QWheelEvent>

#include <cmath>

namespace tavrin::widgets::page_blocks {

using theme::color;

namespace {

const QString kMono = QStringLiteral("monospace");
// Must stay below kMono: the list copies it, and objects in one file are initialised in the order
// they are defined.
const QStringList kMonoFamilies{kMono, QStringLiteral("Consolas"), QStringLiteral("Courier New")};

// The box around the source field: background, line-coloured border, the
// field inside padded 10 across and 6 down.
class SourceBox : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    theme::TavrixColors colors = theme::TavrixColors::dark();
    // Measuring and placing use the field without a null test, so it must be set before the box is
    // first laid out; the editor does this right after making the field.
    QWidget* field = nullptr;

    bool hasHeightForWidth() const override { return true; }
    // The field is measured at the width it will really get, or its lines would wrap differently:
    // a box 240 wide asks the field about 220 and adds 12 to the answer.
    int heightForWidth(int width) const override
    {
        return EditorColumn::partHeight(field, std::max(0, width - 2 * kPadX)) + 2 * kPadY;
    }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }

protected:
    static constexpr int kPadX = 10, kPadY = 6;
    void place() { field->setGeometry(kPadX, kPadY, std::max(0, width() - 2 * kPadX), std::max(0, height() - 2 * kPadY)); }
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest) {
            place();
            updateGeometry();
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color(colors.border), 1));
        p.setBrush(color(colors.background));
        // The half-pixel inset centres the 1-pixel pen on whole pixels, which keeps the border
        // sharp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

// An unreadable source as the line shows it: past the longest source the
// layout reads, the rest is cut, so a huge paste costs a bounded layout.
QString shownSource(const QString& source)
{
    if (source.size() <= docs::kTexMathMaxLength)
        return source;
    // The cut must not split a surrogate pair. With a limit of 10 and a pair at indexes 9 and 10,
    // end drops to 9 and the whole character goes.
    qsizetype end = docs::kTexMathMaxLength;
    if (source[end - 1].isHighSurrogate())
        --end;
    return source.left(end) + QChar(0x2026);
}

} // namespace

// ---- the formula line ----

FormulaView::FormulaView(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Left to guess the format, QStaticText could take a source with tags in it for rich text.
    m_sourceText.setTextFormat(Qt::PlainText);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_sourceText.setTextOption(wrap);
    m_sourceText.setPerformanceHint(QStaticText::AggressiveCaching);
}

QFont FormulaView::sourceFont() const
{
    QFont f;
    f.setFamilies(kMonoFamilies);
    f.setStyleHint(QFont::Monospace);
    // Follows the text scale: 12 at a scale of 1.25 gives 15. Qt refuses a pixel size of 0 or
    // less, hence the floor of 1.
    f.setPixelSize(std::max(1, int(std::lround(12 * textScaleOf(this)))));
    return f;
}

void FormulaView::setSource(const QString& source, const theme::TavrixColors& colors)
{
    m_colors = colors;
    // m_source starts out empty, so without m_set a first empty source would count as unchanged
    // and the line would not be hidden.
    if (source != m_source || !m_set) {
        m_set = true;
        m_source = source;
        m_result = source.isEmpty() ? docs::TexMathResult{} : docs::TexMath::current().layout(source, kSize);
        m_sourceText.setText(m_result.readable() ? QString() : shownSource(source));
        m_scroll = 0;
        // This explicit hide is what lets EditorColumn::partHeight give an empty line no height.
        setVisible(!source.isEmpty());
        updateGeometry();
    }
    // Outside the test because the colours may have changed while the source did not.
    update();
}

int FormulaView::heightForWidth(int width) const
{
    if (m_source.isEmpty())
        return 0;
    // Rounded up so the last row is not clipped: ascent 12.3, descent 4.1 and padding 12 make
    // 28.4, which gives 29.
    if (m_result.readable())
        return int(std::ceil(m_result.formula->ascent() + m_result.formula->descent() + 2 * kPadY));
    // The wrap is redone when the width differs from the last one asked about. The text object is
    // mutable because this cache is filled from a const method.
    if (m_sourceText.textWidth() != width) {
        m_sourceText.setTextWidth(std::max(1, width));
        m_sourceText.prepare(QTransform(), sourceFont());
    }
    return int(std::ceil(m_sourceText.size().height() + 2 * kPadY));
}

// A formula 500 wide in a line of 300 can scroll by 200; one that fits, or an unreadable source,
// by 0.
double FormulaView::maxScroll() const
{
    return m_result.readable() ? std::max(0.0, m_result.formula->width() - width()) : 0;
}

void FormulaView::scrollTo(double x)
{
    const double clamped = std::clamp(x, 0.0, maxScroll());
    if (clamped != m_scroll) {
        m_scroll = clamped;
        update();
    }
}

// A wider line has less to scroll, so the old offset is clamped again: at 200 in a 500-wide
// formula, growing the line from 300 to 400 pulls it back to 100.
void FormulaView::resizeEvent(QResizeEvent*) { scrollTo(m_scroll); }

void FormulaView::wheelEvent(QWheelEvent* e)
{
    // Sideways only: an upright wheel scrolls the page.
    QPoint delta = e->angleDelta();
    // Shift turns an upright wheel sideways, unless the event already has a sideways part.
    if (e->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    // An ignored wheel event goes on to the parent, which keeps the page scrolling over a formula
    // that fits.
    if (delta.x() == 0 || maxScroll() <= 0) {
        e->ignore();
        return;
    }
    // A usual wheel notch of 120 moves the formula 60 pixels, and a positive delta goes back
    // towards the start.
    scrollTo(m_scroll - delta.x() / 2.0);
    e->accept();
}

void FormulaView::paintEvent(QPaintEvent*)
{
    if (m_source.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_result.readable()) {
        const docs::TexFormula& f = *m_result.formula;
        p.setClipRect(rect());
        f.paint(p, QPointF(-m_scroll, kPadY + f.ascent()), color(m_colors.text));
        if (maxScroll() > 0) {
            // Where the visible part lies in the whole.
            const double w = width(), share = w / f.width();
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(m_colors.textFaint, 0.5));
            // With a line of 300 and a formula of 500, share is 0.6: the bar is 180 wide, and at
            // the full scroll of 200 it runs from 120 to 300, the right edge.
            p.drawRoundedRect(QRectF(m_scroll * share, height() - 3, w * share, 2), 1, 1);
        }
        return;
    }
    p.setFont(sourceFont());
    p.setPen(color(m_colors.textFaint));
    // Called for its effect on the wrap: a parent may last have asked about another width than the
    // real one.
    heightForWidth(width());
    p.drawStaticText(QPointF(0, kPadY), m_sourceText);
}

// ---- the editor ----

EquationEditor::EquationEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : ColumnEditor(parent), m_block(block), m_onChanged(std::move(onChanged))
{
    m_formula = new FormulaView(this);
    auto* box = new SourceBox(this);
    m_sourceBox = box;
    BlockFieldParams source = sourceParams();
    // A wholly empty block takes the focus; one with a source or caption does not.
    source.autofocus = block.body.isEmpty() && block.title.isEmpty();
    m_source = new BlockField(std::move(source), box);
    box->field = m_source;
    m_caption = new BlockField(captionParams(), this);
    m_caption->setFixedHeight(22);
    m_column.add(m_formula);
    m_column.add(box);
    m_column.add(m_caption, 3);

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_ref.setOnChange([this](WidgetRef::Phase) { restyle(); });
    restyle();
}

BlockFieldParams EquationEditor::sourceParams()
{
    BlockFieldParams p;
    p.text = m_block.body;
    p.hint = QStringLiteral("TeX, e.g. E = mc^2 or \\frac{a}{b}");
    p.multiline = true;
    p.style = textStyle(12, QFont::Normal, false, kMono, color(m_colors.text));
    p.style->lineHeight = 1.4;
    p.onChanged = [this](const QString& text) {
        // Starting from a copy of the stored block keeps its other values, here the caption.
        models::PageBlock b = m_block;
        b.body = text;
        report(b);
    };
    return p;
}

BlockFieldParams EquationEditor::captionParams()
{
    BlockFieldParams p;
    p.text = m_block.title;
    p.hint = QStringLiteral("caption (optional)");
    p.style = textStyle(11, QFont::Normal, false, std::nullopt, color(m_colors.textFaint));
    p.onChanged = [this](const QString& text) {
        models::PageBlock b = m_block;
        b.title = text;
        report(b);
    };
    return p;
}

void EquationEditor::report(const models::PageBlock& changed)
{
    if (changed == m_block)
        return;
    // The list does not rebuild for an editor's own change: it shows it.
    // The fields keep their params: this runs inside a field's callback.
    m_block = changed;
    // The formula gets the trimmed source while the block keeps the text as typed, so spaces at
    // the ends do not jump away under the caret.
    m_formula->setSource(m_block.body.trimmed(), m_colors);
    updateGeometry();
    // The owner hears last, when the stored block and the formula already agree with what it is
    // told.
    if (m_onChanged)
        m_onChanged(changed);
}

void EquationEditor::showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    restyle();
}

void EquationEditor::restyle()
{
    {
        // The watch runs inside a build pass, and the braces end that pass before any widget is
        // touched.
        WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
        m_colors = m_ref.watch(theme::appColorsProvider);
    }
    // The cast holds because the constructor stores a SourceBox here; the header knows the member
    // as a plain QWidget since the class is local to this file.
    static_cast<SourceBox*>(m_sourceBox)->colors = m_colors;
    m_sourceBox->update();
    BlockFieldParams source = sourceParams();
    // sourceParams leaves autofocus unset, so the value chosen at construction is carried over by
    // hand.
    source.autofocus = m_source->params().autofocus;
    m_source->setParams(std::move(source));
    m_caption->setParams(captionParams());
    m_formula->setSource(m_block.body.trimmed(), m_colors);
    updateGeometry();
}

} // namespace tavrin::widgets::page_blocks

#include "equation_editor.moc"
