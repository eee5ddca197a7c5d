/*
 * Lets a round mark, a name and an about line be edited, with a painted circle showing the mark as
 * it is typed. A field's callback copies m_block, changes one part and passes the copy to
 * report(), which stores it, repaints the circle and then tells the owner. Blocks from outside and
 * theme changes take the other way, through restyle(), which hands all three fields fresh params
 * built from m_block and m_colors.
 */
#include "widgets/inspector/page_blocks/profile_editor.h"

#include "theme/app_colors.h"
#include "widgets/inspector/page_blocks/block_look.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>

namespace tavrin::widgets::page_blocks {

using theme::color;

namespace {

constexpr int kCircle = 64;
// The mark keeps this far from the circle's sides.
constexpr int kMarkInset = 9;
const QString kNoMark = QString::fromUtf8("🙂");

// Paints whatever its public members hold. They have no setters, so code that changes them must
// call update() itself.
class MarkCircle : public QWidget {
    Q_OBJECT

public:
    explicit MarkCircle(QWidget* parent) : QWidget(parent) { setFixedSize(kCircle, kCircle); }
    QString mark;
    theme::TavrixColors colors = theme::TavrixColors::dark();

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path, so the half-pixel inset puts the ring wholly inside
        // the widget: the path runs from 0.5 to 63.5 and the stroke from 0 to 64.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(color(colors.border), 1));
        p.setBrush(color(colors.surface));
        p.drawEllipse(circle);
        // Two wide emoji at the full size are wider than the circle: the
        // mark shrinks to lie inside it.
        QFont font = blockFont(this, 30, 400);
        // The room is 64 - 18 = 46 px. A mark 60 px wide in a 30 px font is redrawn at 30 * 46 /
        // 60 = 23 px; the lower bound of 1 keeps the size valid for setPixelSize().
        const double room = width() - 2 * kMarkInset;
        const double wide = QFontMetricsF(font).horizontalAdvance(mark);
        if (wide > room)
            font.setPixelSize(std::max(1, int(font.pixelSize() * room / wide)));
        // Set after the ring is drawn and one pixel further in, so the mark cannot paint over the
        // border.
        QPainterPath inside;
        inside.addEllipse(circle.adjusted(1, 1, -1, -1));
        p.setClipPath(inside);
        p.setFont(font);
        p.setPen(color(colors.text));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, mark);
    }
};

// Centres every line the field shows.
void centre(BlockField* field)
{
    // Changing a copy of the current option keeps its other settings, such as the wrap mode.
    QTextOption option = field->editor()->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    field->editor()->document()->setDefaultTextOption(option);
}

} // namespace

QString ProfileEditor::_tidyMark(const QString& text)
{
    // A lone surrogate is no character and cannot be stored as UTF-8.
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A whole pair is copied in one step, and ++i skips its low half, which would otherwise be
        // met alone on the next turn and dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            clean += c;
            clean += text[++i];
        } else if (!c.isSurrogate()) {
            clean += c;
        }
    }
    clean = clean.trimmed();
    if (clean.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, clean);
    int found = 0;
    qsizetype end = clean.size();
    // The finder starts at position 0, so the first boundary it returns is the end of the first
    // grapheme. For "abc" it gives 1, then 2, and "ab" is kept. With a single grapheme the loop
    // ends on -1 and the whole text stays.
    while (graphemes.toNextBoundary() >= 0) {
        if (++found == 2) {
            end = graphemes.position();
            break;
        }
    }
    return clean.left(end);
}

ProfileEditor::ProfileEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent)
    : ColumnEditor(parent), m_block(block), m_onChanged(std::move(onChanged))
{
    m_circle = new MarkCircle(this);
    m_markField = new BlockField(markParams(), this);
    m_name = new BlockField(nameParams(), this);
    m_about = new BlockField(aboutParams(), this);
    m_column.add(m_circle, 0, kCircle);
    m_column.add(m_markField, 6, 120);
    m_column.add(m_name);
    m_column.add(m_about);
    for (BlockField* field : {m_markField, m_name, m_about})
        centre(field);

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // restyle() is where the colours are watched, so a change comes back to it through this
    // callback; the direct call below gives the first look.
    m_ref.setOnChange([this](WidgetRef::Phase) { restyle(); });
    restyle();
}

// The mark is the first entry of the block's links. The fallback face is for display and is not
// written to the block.
QString ProfileEditor::shownMark() const
{
    const QString mark = m_block.links.isEmpty() ? QString() : m_block.links.first();
    return mark.isEmpty() ? kNoMark : mark;
}

void ProfileEditor::report(const models::PageBlock& changed)
{
    // Typing can leave the block as it was: a space after a stored mark is trimmed away by
    // _tidyMark(), and nothing is reported.
    if (changed == m_block)
        return;
    // The list does not rebuild for an editor's own change: it shows it.
    // The fields keep their params: this runs inside a field's callback.
    m_block = changed;
    // MarkCircle is local to this source, so the header holds a plain QWidget pointer; the
    // constructor guarantees the real type.
    auto* circle = static_cast<MarkCircle*>(m_circle);
    circle->mark = shownMark();
    circle->update();
    if (m_onChanged)
        m_onChanged(changed);
}

BlockFieldParams ProfileEditor::markParams()
{
    BlockFieldParams p;
    p.text = m_block.links.isEmpty() ? QString() : m_block.links.first();
    p.hint = QStringLiteral("An emoji");
    p.style = textStyle(12, QFont::Normal, false, std::nullopt, color(m_colors.textMuted));
    p.onChanged = [this](const QString& text) {
        // The copy is taken when the text changes, not when the params are built, so edits made
        // meanwhile in the other fields are kept.
        models::PageBlock b = m_block;
        // The list is replaced whole. Blank text leaves one empty entry, which shownMark() treats
        // like no entry.
        b.links = QStringList{_tidyMark(text)};
        report(b);
    };
    return p;
}

BlockFieldParams ProfileEditor::nameParams()
{
    BlockFieldParams p;
    p.text = m_block.title;
    p.hint = QStringLiteral("Your name");
    p.style = textStyle(17, QFont::DemiBold, false, std::nullopt, color(m_colors.text));
    p.onChanged = [this](const QString& text) {
        models::PageBlock b = m_block;
        b.title = text;
        report(b);
    };
    return p;
}

BlockFieldParams ProfileEditor::aboutParams()
{
    BlockFieldParams p;
    p.text = m_block.body;
    p.hint = QStringLiteral("One line about you");
    p.multiline = true;
    p.style = textStyle(13, QFont::Normal, false, std::nullopt, color(m_colors.textMuted));
    p.onChanged = [this](const QString& text) {
        models::PageBlock b = m_block;
        b.body = text;
        report(b);
    };
    return p;
}

// Stores the block without calling m_onChanged, since the change came from outside and is no edit
// to report.
void ProfileEditor::showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>&)
{
    m_block = block;
    restyle();
}

void ProfileEditor::restyle()
{
    {
        // The scope ends the build pass once the colours are read. They must be in m_colors before
        // the params functions below run, as those take their text colours from it.
        WidgetRef::Pass pass(m_ref, WidgetRef::Phase::Build);
        m_colors = m_ref.watch(theme::appColorsProvider);
    }
    auto* circle = static_cast<MarkCircle*>(m_circle);
    circle->colors = m_colors;
    circle->mark = shownMark();
    circle->update();
    m_markField->setParams(markParams());
    m_name->setParams(nameParams());
    m_about->setParams(aboutParams());
    updateGeometry();
}

} // namespace tavrin::widgets::page_blocks

#include "profile_editor.moc"
