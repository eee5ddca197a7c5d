/*
 * Draws and edits a signature, either as blank rules to sign on paper or as a pad that records
 * pointer strokes. On the pad, the surface turns mouse events into strokeStart(), strokeMove() and
 * strokeEnd(); the unfinished stroke waits in m_drawing and joins m_strokes on release, when
 * commit() writes the whole list into the block's body as JSON. showBlock() goes the other way and
 * reads strokes from an incoming body. In both editors an edit is stored in m_block before
 * m_onChanged runs, so the next edit builds on the last one.
 */
#include "widgets/inspector/page_blocks/signature_editors.h"

#include "widgets/inspector/page_blocks/block_look.h"
#include "widgets/inspector/page_blocks/ghost_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin::widgets::page_blocks {

using models::CanvasStroke;
using models::PageBlock;
using theme::color;
using theme::withOpacity;

namespace signature {

QList<CanvasStroke> read(const QString& body)
{
    if (body.trimmed().isEmpty())
        return {};
    try {
        const std::optional<json::Json> value = json::tryParse(body);
        if (!value)
            return {};
        return CanvasStroke::decodeAll(*value);
    } catch (...) {
        // A stroke of the wrong shape: the pad starts empty.
        return {};
    }
}

QString write(const QList<CanvasStroke>& strokes)
{
    // An emptied pad stores empty text rather than an empty JSON array, and read() turns that back
    // into no strokes without parsing.
    if (strokes.isEmpty())
        return QString();
    return json::writeQ(CanvasStroke::encodeAll(strokes));
}

void paintStrokes(QPainter& p, const QList<CanvasStroke>& strokes)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const CanvasStroke& s : strokes) {
        if (s.points.isEmpty())
            continue;
        const QColor ink = color(s.color);
        // A path with a single point has no segment to stroke and would draw nothing, so a tap
        // becomes a filled circle as wide as the pen: width 2 gives radius 1.
        if (s.points.size() == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QPointF(s.points[0].x, s.points[0].y), s.width / 2, s.width / 2);
            continue;
        }
        QPainterPath path(QPointF(s.points[0].x, s.points[0].y));
        for (qsizetype i = 1; i < s.points.size(); ++i)
            path.lineTo(s.points[i].x, s.points[i].y);
        p.setPen(QPen(ink, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

void paintPad(QPainter& p, const theme::TavrixColors& colors, const QList<CanvasStroke>& strokes,
              const QFont& hintFont)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kPadWidth, kPadHeight);
    QPainterPath shape;
    // The half-pixel inset puts the 1 px border on pixel centres, so it stays sharp and inside the
    // box.
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(shape, color(colors.background));
    p.setClipPath(shape);
    if (strokes.isEmpty()) {
        p.setFont(hintFont);
        p.setPen(withOpacity(colors.textFaint, 0.6));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("sign here"));
    }
    paintStrokes(p, strokes);
    // Antialiasing is off for the baseline, so it fills exactly one pixel row: y = 90 - 14 - 1 =
    // 75, from x = 10 to 250.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(10, kPadHeight - 14 - 1, kPadWidth - 20, 1), color(colors.borderSoft));
    // The border straddles the edge of the clip shape; with the clip still on, its outer half
    // would be cut away.
    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color(colors.borderSoft), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
}

} // namespace signature

namespace {
BlockFieldParams nameParams(const PageBlock& block, const theme::TavrixColors& colors,
                            std::function<void(const QString&)> onChanged)
{
    BlockFieldParams params;
    params.text = block.title;
    params.hint = QStringLiteral("Signature");
    params.style = fieldStyle(11, colors.textFaint);
    params.onChanged = std::move(onChanged);
    return params;
}
} // namespace

// ---- line ----

SignatureLine::SignatureLine(const PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent), m_name(new BlockField({}, this))
{
    restyle();
}

// Fields are settled here because the name field, a child widget, still exists; QWidget's
// destructor deletes it later.
SignatureLine::~SignatureLine() { settleFields(); }

void SignatureLine::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    restyle();
}

void SignatureLine::restyle()
{
    // The callback copies m_block when the text changes, not when it is installed, so it keeps
    // whatever showBlock() has set since. The local copy is what goes out, so it stays valid even
    // if the receiver replaces m_block.
    m_name->setParams(nameParams(m_block, colors(), [this](const QString& text) {
        PageBlock next = m_block;
        next.title = text;
        m_block = next;
        if (m_onChanged)
            m_onChanged(next);
    }));
    update();
}

std::pair<double, double> SignatureLine::columns(double width)
{
    // 20 : 11 of what the 20 px between them leaves, each held to its most.
    const double free = std::max(0.0, width - 20);
    // At width 260, 240 is free and the columns get about 154.8 and 85.2. Both reach their caps
    // together at width 330, where 310 splits into 200 and 110. Below 20 both are zero.
    return {std::min(200.0, free * 20 / 31), std::min(110.0, free * 11 / 31)};
}

// With apply false this only measures. The top 16 px stay blank for signing, then come the 1 px
// rule and a 3 px gap; the taller of the name field and the "Date" label sets the height. The
// offsets must match those in paintEvent().
int SignatureLine::arrange(int width, bool apply) const
{
    const auto [left, right] = columns(width);
    const int fh = m_name->heightForWidth(int(left));
    if (apply)
        m_name->setGeometry(0, 16 + 1 + 3, int(left), fh);
    const QFontMetricsF fm(blockFont(this, 11, 400));
    return std::max(16 + 1 + 3 + fh, int(std::ceil(16 + 1 + 5 + fm.height())));
}

void SignatureLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto [left, right] = columns(width());
    const QColor faint = color(colors().textFaint);
    p.fillRect(QRectF(0, 16, left, 1), faint);
    const double x = left + 20;
    p.fillRect(QRectF(x, 16, right, 1), faint);
    p.setFont(blockFont(this, 11, 400));
    p.setPen(faint);
    p.drawText(QRectF(x, 16 + 1 + 5, right, height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               QStringLiteral("Date"));
}

// ---- pad ----

SignatureSurface::SignatureSurface(SignaturePad* pad) : QWidget(pad), m_pad(pad)
{
    setCursor(Qt::CrossCursor);
    setFixedSize(signature::kPadWidth, signature::kPadHeight);
}

void SignatureSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Works on a copy, so the unfinished stroke is shown without entering the pad's own list. It
    // also makes the list non-empty, which removes the hint at the first press.
    QList<CanvasStroke> shown = m_pad->strokes();
    if (m_pad->drawing())
        shown.append(*m_pad->drawing());
    signature::paintPad(p, m_pad->colors(), shown, blockFont(this, 11, 400));
}

void SignatureSurface::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_pad->strokeStart(e->position());
}

void SignatureSurface::mouseMoveEvent(QMouseEvent* e)
{
    // A move event reports no single button, so the held buttons are tested instead. Qt keeps
    // sending moves to the pressed widget outside its bounds; such points are stored, and the clip
    // in paintPad() hides them.
    if (e->buttons() & Qt::LeftButton)
        m_pad->strokeMove(e->position());
}

void SignatureSurface::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_pad->strokeEnd();
}

SignaturePad::SignaturePad(const PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : PaintedEditor(block, std::move(onChanged), parent), m_strokes(signature::read(block.body)),
      m_surface(new SignatureSurface(this)), m_name(new BlockField({}, this)),
      m_clear(new GhostButton(Glyph::undo, QStringLiteral("Clear"), true, [this] { clear(); }, this))
{
    restyle();
}

SignaturePad::~SignaturePad() { settleFields(); }

void SignaturePad::showBlock(const PageBlock& block, const std::optional<BlockTreeControls>&)
{
    // Compared before m_block is overwritten, or the two bodies would always match.
    const bool sameBody = block.body == m_block.body;
    m_block = block;
    if (!sameBody) {
        // Fewer strokes than shown (an undo of the last one) leave the pad
        // as it is; its next stroke writes them all again.
        QList<CanvasStroke> incoming = signature::read(block.body);
        // With two strokes shown, a body holding three replaces them and a body holding one does
        // not. A body equal to what the pad itself would write is skipped, as it brings nothing
        // new.
        if (incoming.size() >= m_strokes.size() && block.body != signature::write(m_strokes))
            m_strokes = std::move(incoming);
    }
    restyle();
}

void SignaturePad::restyle()
{
    m_name->setParams(nameParams(m_block, colors(), [this](const QString& text) {
        PageBlock next = m_block;
        next.title = text;
        m_block = next;
        if (m_onChanged)
            m_onChanged(next);
    }));
    m_clear->setColors(colors());
    // Only finished strokes count here, so the button does not appear until the first release. Its
    // visibility changes the row height in arrange(), hence the relayout below.
    m_clear->setVisible(!m_strokes.isEmpty());
    m_surface->update();
    relayout();
}

void SignaturePad::strokeStart(QPointF at)
{
    CanvasStroke stroke;
    stroke.points = {models::CanvasPoint{at.x(), at.y()}};
    // The colour is stored in the stroke, so strokes already drawn keep theirs when the theme
    // changes.
    stroke.color = colors().text;
    stroke.width = 2.0;
    stroke.tool = models::CanvasTool::pen;
    stroke.filled = false;
    m_drawing = stroke;
    m_surface->update();
}

void SignaturePad::strokeMove(QPointF at)
{
    // A drag can outlive its stroke, for instance when clear() runs in the middle of it; the
    // remaining moves are then dropped.
    if (!m_drawing)
        return;
    m_drawing->points.append(models::CanvasPoint{at.x(), at.y()});
    m_surface->update();
}

void SignaturePad::strokeEnd()
{
    if (!m_drawing)
        return;
    m_strokes.append(*m_drawing);
    // Reset before commit(), so the stroke is never in both places when listeners run. A press
    // without a move ends up as a one-point stroke, drawn as a dot.
    m_drawing.reset();
    commit();
}

void SignaturePad::clear()
{
    m_strokes.clear();
    m_drawing.reset();
    commit();
}

void SignaturePad::commit()
{
    PageBlock next = m_block;
    next.body = signature::write(m_strokes);
    // The body is always rewritten from all strokes. Since m_block already holds it when
    // m_onChanged runs, the same block coming back through showBlock() counts as unchanged.
    m_block = next;
    restyle();
    if (m_onChanged)
        m_onChanged(next);
}

int SignaturePad::arrange(int width, bool apply) const
{
    Q_UNUSED(width);
    if (apply)
        m_surface->setGeometry(0, 0, signature::kPadWidth, signature::kPadHeight);
    int y = signature::kPadHeight + 3;
    const int fh = m_name->heightForWidth(150);
    const QSize clear = m_clear->sizeHint();
    // isVisibleTo() gives the button's own state even while the editor is not on screen yet. With
    // a field 20 high and a button 26 high the row is 26: the field sits at y = 96, the button at
    // 93, and the total is 119.
    const int h = std::max(fh, m_clear->isVisibleTo(this) ? clear.height() : 0);
    if (apply) {
        m_name->setGeometry(0, y + (h - fh) / 2, 150, fh);
        m_clear->setGeometry(150 + 6, y + (h - clear.height()) / 2, clear.width(), clear.height());
    }
    return y + h;
}

} // namespace tavrin::widgets::page_blocks
