/*
 * Edits bullets, numbered lines, links and checklist steps as rows of child widgets, where row i
 * shows entry i of the block. A tap or typed text changes a copy of the block, which goes to
 * changed(). refresh() then fits the rows to the list, reusing widgets by position, adding missing
 * ones and dropping surplus ones from the end. arrange() measures the rows and, when asked, places
 * them. The parallel widget lists must hold one item per entry by the end of refresh(), because
 * arrange() indexes them together.
 */
#include "widgets/inspector/page_blocks/list_editors.h"

#include "theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrin::widgets::page_blocks {

using models::PageBlock;
using models::PageBlockCheck;
using models::PageBlockKind;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Left column for the marker and right column for the remove button; the field gets the width
// between them.
constexpr int kMarker = 20;
constexpr int kRemove = 20;
constexpr int kRowGap = 1;
// Least height of a row, so that a short field still leaves room for the 20 pixel remove button.
constexpr int kMinRow = 22;
constexpr int kAddGap = 4;
constexpr int kBox = 15;

// A step's check box: outlined while open, filled with the accent when done.
class CheckBox : public HoverTap {
    Q_OBJECT

public:
    CheckBox(std::function<void()> onTap, QWidget* parent) : HoverTap(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // The size is fixed, so the checklist's arrange() only moves the box and does not resize
        // it.
        setFixedSize(kBox, kBox);
    }
    void setState(bool done, const theme::TavrixColors& colors)
    {
        m_done = done;
        m_colors = colors;
        setToolTip(done ? s("Mark not done") : s("Mark done"));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset is half of the 1.3 pen. In a 15 pixel box the outline runs from 0.65 to 14.35,
        // so the stroke covers 0 to 15 and is not cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.65, 0.65, -0.65, -0.65);
        if (m_done) {
            p.setPen(QPen(theme::color(m_colors.accent), 1.3));
            p.setBrush(theme::color(m_colors.accent));
        } else {
            p.setPen(QPen(theme::color(m_colors.border), 1.3));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(box, 4, 4);
        // The 11 pixel mark starts at 2, which leaves 2 pixels on each side of the 15 pixel box.
        // It is drawn after the fill so that it lies on top.
        if (m_done)
            paintGlyph(p, QRectF(2, 2, 11, 11), Glyph::check,
                       theme::color(ChecklistBlockEditor::checkMarkColor(m_colors.accent)));
    }
    void restyle() override { update(); }
    void tapped() override
    {
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_done = false;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

// Shrinks a row list to count by taking widgets off the end; it does not add any. Hiding takes
// effect at once, while deletion waits for the event loop because the widget may be the button
// whose tap is still being handled.
template <typename T>
void keep(QList<T*>& parts, qsizetype count)
{
    while (parts.size() > count) {
        T* gone = parts.takeLast();
        gone->hide();
        gone->deleteLater();
    }
}

} // namespace

// ---- line lists ----

LinesEditor::LinesEditor(PageBlock block, BlockChanged onChanged, QWidget* parent)
    : FieldEditor(std::move(block), std::move(onChanged), QString(), 1, parent)
{
    const QString label = m_block.kind == PageBlockKind::bullets ? s("Add bullet")
        : m_block.kind == PageBlockKind::numbered                ? s("Add step")
                                                                 : s("Add link");
    m_add = new GhostButton(Glyph::add, label, true, [this] {
        // The new line is an empty string at the end of the list.
        PageBlock b = m_block;
        b.links.append(QString());
        changed(b);
    }, this);
    m_add->show();
    // Must come after m_add is made, because refresh() sets the button's colours.
    refresh();
}

// Fields are closed in the destructor body, while the row lists and the block still exist.
LinesEditor::~LinesEditor() { closeFields(); }

QString LinesEditor::markerText(int row) const
{
    switch (m_block.kind) {
    // Rows count from 0, so row 0 reads "1.". For links the word is only the marker's name, as
    // paintEvent() draws a glyph there instead.
    case PageBlockKind::numbered: return QString::number(row + 1) + s(".");
    case PageBlockKind::links: return s("link");
    default: return s("\u2022");
    }
}

void LinesEditor::removeLine(int row)
{
    if (row < 0 || row >= m_block.links.size())
        return;
    PageBlock b = m_block;
    b.links.removeAt(row);
    changed(b);
}

void LinesEditor::refresh()
{
    const theme::TavrixColors& c = colors();
    const bool links = m_block.kind == PageBlockKind::links;
    const qsizetype n = m_block.links.size();
    // The loop below indexes m_fields up to n, so the fields are resized before it. Remove buttons
    // are only cut back here; missing ones are made in the loop.
    resizeFields(m_fields, n);
    keep(m_removes, n);
    for (qsizetype i = 0; i < n; ++i) {
        const int row = int(i);
        place(m_fields[i], params(m_block.links[i], links ? s("https://\u2026") : s("Write a line"),
                                  styled(13, links ? c.accentAlt : c.text), !links, [this, row](const QString& text) {
                                      // The callback holds the row number and reads the block
                                      // afresh, so text typed in one row does not overwrite newer
                                      // changes in another. If the row has gone by the time its
                                      // text arrives, the text is dropped.
                                      PageBlock b = m_block;
                                      if (row >= b.links.size())
                                          return;
                                      b.links[row] = text;
                                      changed(b);
                                  }));
        if (i >= m_removes.size()) {
            auto* remove = new IconButton(Glyph::close, 12, s("Remove this line"), {}, this);
            remove->show();
            m_removes.append(remove);
        }
        // Set on new and reused buttons alike, which is why a new one is made with an empty
        // action.
        m_removes[i]->setOnTap([this, row] { removeLine(row); });
        m_removes[i]->setColors(c);
    }
    m_add->setColors(c);
    update();
}

int LinesEditor::arrange(int width, bool apply) const
{
    // At width 300 the field gets 300 - 20 - 20 = 260. The floor of 1 keeps very narrow widths
    // from giving a zero or negative size.
    const int fieldW = std::max(1, width - kMarker - kRemove);
    int y = 0;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const int h = std::max(kMinRow, fieldHeight(m_fields[i], fieldW));
        if (apply) {
            m_fields[i]->setGeometry(kMarker, y, fieldW, fieldHeight(m_fields[i], fieldW));
            // The offset comes to 1, which centres the 20 pixel button in a 22 pixel row. In a
            // taller row it stays beside the first line.
            m_removes[i]->setGeometry(width - kRemove, y + 5 - 4, kRemove, kRemove);
        }
        y += h + kRowGap;
    }
    // Swaps the gap after the last row for the wider one above the add button. Two rows of 22 end
    // at 45 and leave y at 46; adding 3 puts the button at 49, which is 4 below the row. An empty
    // list starts with the button at 0.
    if (!m_fields.isEmpty())
        y += kAddGap - kRowGap;
    const QSize add = m_add->sizeHint();
    if (apply)
        m_add->setGeometry(0, y, add.width(), add.height());
    return y + add.height();
}

void LinesEditor::paintEvent(QPaintEvent*)
{
    const theme::TavrixColors& c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor faint = theme::color(c.textFaint);
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        // Markers are painted on the editor itself and take their height from where arrange() last
        // put the field, so a moved field needs a repaint for its marker to follow.
        const int top = m_fields[i]->y();
        const QRectF column(0, top + 6, kMarker, 13);
        switch (m_block.kind) {
        case PageBlockKind::numbered: {
            QFont f = blockFont(this, 12, QFont::Normal);
            p.setFont(f);
            p.setPen(faint);
            p.drawText(column, Qt::AlignLeft | Qt::AlignTop, markerText(int(i)));
            break;
        }
        case PageBlockKind::links:
            paintGlyph(p, QRectF(0, top + 6, 13, 13), Glyph::link, faint);
            break;
        default:
            p.setPen(Qt::NoPen);
            p.setBrush(faint);
            // A dot 4 pixels wide, centred in the 13 pixel marker band: 4.5 above it and 4.5
            // below.
            p.drawEllipse(QRectF(6, top + 6 + 4.5, 4, 4));
            break;
        }
    }
}

// ---- checklist ----

quint32 ChecklistBlockEditor::checkMarkColor(quint32 accent)
{
    // An accent at exactly 0.5 gets the light mark.
    return theme::relativeLuminance(accent) > 0.5 ? 0xFF141312u : 0xFFFAF8F5u;
}

ChecklistBlockEditor::ChecklistBlockEditor(PageBlock block, BlockChanged onChanged, QWidget* parent)
    : FieldEditor(std::move(block), std::move(onChanged), QString(), 1, parent)
{
    m_add = new GhostButton(Glyph::add, s("Add step"), true, [this] {
        PageBlock b = m_block;
        b.checks.append(PageBlockCheck{});
        changed(b);
    }, this);
    m_add->show();
    refresh();
}

ChecklistBlockEditor::~ChecklistBlockEditor() { closeFields(); }

void ChecklistBlockEditor::set(int index, const PageBlockCheck& check)
{
    PageBlock b = m_block;
    // Checked here too, so that callers holding an old row number cannot write past the end.
    if (index < 0 || index >= b.checks.size())
        return;
    b.checks[index] = check;
    changed(b);
}

void ChecklistBlockEditor::toggle(int row)
{
    if (row < 0 || row >= m_block.checks.size())
        return;
    PageBlockCheck check = m_block.checks[row];
    // Works on a copy of the step; the change counts only once set() stores it.
    check.done = !check.done;
    set(row, check);
}

void ChecklistBlockEditor::removeStep(int row)
{
    if (row < 0 || row >= m_block.checks.size())
        return;
    PageBlock b = m_block;
    b.checks.removeAt(row);
    changed(b);
}

void ChecklistBlockEditor::refresh()
{
    const theme::TavrixColors& c = colors();
    const qsizetype n = m_block.checks.size();
    resizeFields(m_fields, n);
    keep(m_boxes, n);
    keep(m_removes, n);
    for (qsizetype i = 0; i < n; ++i) {
        const int row = int(i);
        const PageBlockCheck& check = m_block.checks[i];
        BlockTextStyle style = styled(13, check.done ? c.textFaint : c.text);
        style.strikeOut = check.done;
        // A done step is drawn faint and struck through, but its text can still be edited.
        place(m_fields[i], params(check.text, s("Step"), style, false, [this, row](const QString& text) {
            if (row >= m_block.checks.size())
                return;
            // The done flag as stored now: a click on the box meanwhile stays.
            PageBlockCheck step = m_block.checks[row];
            step.text = text;
            set(row, step);
        }));
        // Boxes and remove buttons are added in pairs and cut back to the same count, so one size
        // check serves both. The box's action names only its position, which stays the same for
        // the widget's whole life, so it needs no update on reuse.
        if (i >= m_boxes.size()) {
            auto* box = new CheckBox([this, row] { toggle(row); }, this);
            box->show();
            m_boxes.append(box);
            auto* remove = new IconButton(Glyph::close, 12, s("Remove this step"), {}, this);
            remove->show();
            m_removes.append(remove);
        }
        // The cast holds because only CheckBox objects are appended to m_boxes. The list is typed
        // as QWidget because CheckBox is local to this source file.
        static_cast<CheckBox*>(m_boxes[i])->setState(check.done, c);
        m_removes[i]->setOnTap([this, row] { removeStep(row); });
        m_removes[i]->setColors(c);
    }
    m_add->setColors(c);
}

int ChecklistBlockEditor::arrange(int width, bool apply) const
{
    // The box plus a gap of 7 gives 22, so at width 300 the field is 300 - 22 - 20 = 258 wide.
    const int left = kBox + 7;
    const int fieldW = std::max(1, width - left - kRemove);
    int y = 0;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const int fh = fieldHeight(m_fields[i], fieldW);
        const int h = std::max(kMinRow, fh);
        if (apply) {
            // Everything is centred on the row, unlike in the line lists. With a field 40 high the
            // box sits 12 down and the remove button 10. A field 18 high is itself moved down 2 in
            // the 22 pixel row.
            m_boxes[i]->move(0, y + (h - kBox) / 2);
            m_fields[i]->setGeometry(left, y + (h - fh) / 2, fieldW, fh);
            m_removes[i]->setGeometry(width - kRemove, y + (h - kRemove) / 2, kRemove, kRemove);
        }
        y += h + kRowGap;
    }
    if (!m_fields.isEmpty())
        y += kAddGap - kRowGap;
    const QSize add = m_add->sizeHint();
    if (apply)
        m_add->setGeometry(0, y, add.width(), add.height());
    return y + add.height();
}

} // namespace tavrin::widgets::page_blocks

#include "list_editors.moc"
