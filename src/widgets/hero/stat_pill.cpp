/*
 * Supplies the fonts, text helpers and painters that figure tiles are built from, and the shell
 * widget that gives a tile its box. Single lines of text go through drawLine, which cuts them to
 * their rect before drawing. The shell asks insideGlass whenever it sizes, places or paints, so
 * the margins and the surface follow the same answer. StatPill stacks its rows from fixed heights,
 * and height, barRect and paint repeat the same sums, so a changed gap has to be changed in all
 * three.
 */
#include "widgets/hero/stat_pill.h"

#include "platform/reactive/provider_scope.h"
#include "platform/text/laid_out_text.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/timeline/timeline_painters.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace pill_font {

QFont body(double px, int weight)
{
    QFont f = theme::AppTheme::bodyFont(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont value() { return tabularFont(17, QFont::Bold); }

QFont caption() { return body(10); }

QFont label()
{
    QFont f = body(10, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

} // namespace pill_font

QColor withAlpha(QColor color, double opacity)
{
    // Replaces the alpha the colour came with; the two are not multiplied.
    color.setAlphaF(std::clamp(opacity, 0.0, 1.0));
    return color;
}

QString titleOrUntitled(const QString& title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Untitled") : trimmed;
}

QString elidedTo(const QString& text, const QFont& font, double width)
{
    return laidOutElided(text, font, std::max(0.0, width));
}

QPlainTextEdit* bareNoteField(QWidget* parent, const QString& name, const QString& hint)
{
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(name);
    field->setFrameShape(QFrame::NoFrame);
    field->setAttribute(Qt::WA_TranslucentBackground);
    // The viewport is a widget of its own inside the field, so it has to stop filling its
    // background too, or it could cover what lies behind the text.
    field->viewport()->setAutoFillBackground(false);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setFont(pill_font::body(12));
    field->document()->setDocumentMargin(0);
    field->setPlaceholderText(hint);
    field->setTabChangesFocus(true);
    return field;
}

void inkField(QWidget* field, const QColor& ink, const QColor& selection)
{
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, withAlpha(ink, 0.92));
    pal.setColor(QPalette::PlaceholderText, withAlpha(ink, 0.45));
    pal.setColor(QPalette::Highlight, selection);
    pal.setColor(QPalette::HighlightedText, ink);
    field->setPalette(pal);
}

// Lays out each paragraph separately and adds up the lines. An empty paragraph still counts as
// one, so "a\n\nb" gives 3 in a wide field, and a trailing break adds a line. A width of zero or
// less gives 0.
int wrappedLines(const QString& text, const QFont& font, double width)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    int n = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        int here = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width decides how much text this line takes, so it must come before the
            // next createLine.
            line.setLineWidth(width);
            ++here;
        }
        layout.endLayout();
        n += std::max(1, here);
    }
    return n;
}

// Leaves its font and pen set on the painter; callers that need the old ones must save and restore
// around it.
void drawLine(QPainter& p, const QRectF& line, const QString& text, const QFont& font, const QColor& color)
{
    p.setFont(font);
    p.setPen(color);
    // Both the cut and the line are kept: the tiles repaint under a moving
    // backdrop with the same figures.
    drawLaidOutText(p, line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elidedTo(text, font, line.width()));
}

// ---- the shell ----

StatPillShell::StatPillShell(QWidget* child, std::optional<int> width, std::optional<int> height, QWidget* parent)
    : QWidget(parent), m_child(child), m_width(width), m_height(height)
{
    setObjectName(QStringLiteral("StatPillShell"));
    if (m_child)
        m_child->setParent(this);
    // Fixed only when both sides are given. With one side or none, the layout can still size the
    // shell, and sizeHint carries the given side.
    if (m_width && m_height)
        setFixedSize(*m_width, *m_height);
}

// Looks up the parent chain on each call and keeps no answer, so it stays right after the shell is
// moved to another parent.
bool StatPillShell::insideGlass() const
{
    if (InheritedHeroGlass::of(this))
        return true;
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const StatPillShell*>(w))
            return true;
    return false;
}

QSize StatPillShell::sizeHint() const
{
    const QSize pad = insideGlass() ? QSize(0, 0) : QSize(2 * kPadX, 2 * kPadY);
    // A child without a size hint reports -1 by -1, which is raised to 0 before the padding is
    // added. A 100 x 40 child outside glass gives 120 x 54; a given width or height then replaces
    // its side.
    const QSize inner = m_child ? m_child->sizeHint().expandedTo(QSize(0, 0)) + pad : pad;
    return {m_width.value_or(inner.width()), m_height.value_or(inner.height())};
}

// Never reads its argument, which lets event() call it with null: a change of parent need not
// bring a resize, yet the margins may differ.
void StatPillShell::resizeEvent(QResizeEvent*)
{
    if (!m_child)
        return;
    if (insideGlass())
        m_child->setGeometry(rect());
    else
        m_child->setGeometry(rect().adjusted(kPadX, kPadY, -kPadX, -kPadY));
}

bool StatPillShell::event(QEvent* event)
{
    // Moving into or out of a glass changes the child's margins.
    if (event->type() == QEvent::ParentChange)
        resizeEvent(nullptr);
    return QWidget::event(event);
}

void StatPillShell::paintEvent(QPaintEvent*)
{
    if (insideGlass())
        return;
    const theme::TavrixColors colors = ProviderScope::of(this).container().read(theme::appColorsProvider);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1 px edge drawn along this rect stays inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shadow falls within the box: 3 px down, fading over the lower edge.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * 0.15 / 3)));
        p.drawRoundedRect(r.adjusted(i, i + 1, -i, 0), kRadius, kRadius);
    }
    const BlurredBehind behind = m_cache.behind(this, QRectF(rect()), kSigma);
    QPainterPath clip;
    clip.addRoundedRect(r, kRadius, kRadius);
    p.save();
    p.setClipPath(clip);
    if (!behind.image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(behind.rect, behind.image);
    }
    p.fillRect(r, theme::color(colors.glass));
    // Drops the rounded clip before the edge is drawn; it would cut away the outer half of the
    // stroke.
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme::withOpacity(colors.glassInk, 0.16), 1));
    p.drawRoundedRect(r, kRadius, kRadius);
}

// ---- label row and pill ----

void StatPillLabel::paint(QPainter& p, const QPointF& topLeft, double width, const theme::TavrixColors& colors) const
{
    const QColor ink = theme::withOpacity(colors.glassInk, 0.8);
    paintGlyph(p, QRectF(topLeft, QSizeF(kHeight, kHeight)), glyph, ink);
    const double x = topLeft.x() + kHeight + 4;
    // The label gets what the glyph and gap leave: 85 of 100 px. Below 15 px the width is held at
    // 0, not negative.
    drawLine(p, QRectF(x, topLeft.y(), std::max(0.0, topLeft.x() + width - x), kHeight), label, pill_font::label(), ink);
}

namespace {
constexpr double kValueHeight = 17;
constexpr double kCaptionHeight = 11; // 10 px at line height 1.1
constexpr double kBarHeight = 3;
} // namespace

// The label and value rows with their gap take 31 px; a progress bar makes it 39, a caption 44.
// Progress is tested first, here and in paint, so the two agree when both are set.
double StatPill::height() const
{
    double h = StatPillLabel::kHeight + 3 + kValueHeight;
    if (progress)
        h += 5 + kBarHeight;
    else if (caption)
        h += 2 + kCaptionHeight;
    return h;
}

// Finds the column's top just as paint does. In a rect 52 px high the 39 px column starts 6.5 px
// down and the bar 42.5 px down.
QRectF StatPill::barRect(const QRectF& rect) const
{
    const double top = rect.top() + (rect.height() - height()) / 2;
    return {rect.left(), top + StatPillLabel::kHeight + 3 + kValueHeight + 5, rect.width(), kBarHeight};
}

void StatPill::paint(QPainter& p, const QRectF& rect, const theme::TavrixColors& colors) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    double y = rect.top() + (rect.height() - height()) / 2;
    StatPillLabel{glyph, label}.paint(p, QPointF(rect.left(), y), rect.width(), colors);
    y += StatPillLabel::kHeight + 3;
    drawLine(p, QRectF(rect.left(), y, rect.width(), kValueHeight), value,
             plainFigures ? pill_font::body(17, QFont::Bold) : pill_font::value(),
             valueColor.value_or(theme::color(colors.glassInk)));
    y += kValueHeight;
    if (progress) {
        const QRectF track = barRect(rect);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(colors.glassInk, 0.18));
        p.drawRoundedRect(track, 2, 2);
        // A fraction that is not finite counts as 0, since clamp would let NaN through. The track
        // is still drawn, with no filled part.
        const double share = std::isfinite(*progress) ? std::clamp(*progress, 0.0, 1.0) : 0.0;
        if (share > 0) {
            p.setBrush(theme::withOpacity(colors.glassInk, 0.9));
            p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * share, track.height())), 2, 2);
        }
    } else if (caption) {
        drawLine(p, QRectF(rect.left(), y + 2, rect.width(), kCaptionHeight), *caption, pill_font::caption(),
                 captionColor.value_or(theme::withOpacity(colors.glassInk, 0.7)));
    }
    p.restore();
}

} // namespace tavrin::widgets
