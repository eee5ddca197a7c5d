/*
 * Lets the user add blocks to a page from a bar that is either a single button or one of three
 * open views: kind tiles, a table size form or a template list. The flags m_open, m_askingSize and
 * m_showingTemplates choose the view, and showView has to follow each change to them, since it
 * sets visibility, lays out and reports a new height. arrange measures and places in one walk,
 * leaving texts and template rectangles for painting and hit testing. A choice builds its blocks
 * with the caller's ids, closes the bar and then calls onAdd or onAddMany.
 */
#include "widgets/inspector/page_blocks/add_block_bar.h"

#include "models/pages/page_table.h"
#include "widgets/inspector/page_blocks/ghost_button.h"
#include "widgets/inspector/page_blocks/kind_icons.h"
#include "widgets/toolbar/toolbar_parts.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin::widgets::page_blocks {

using theme::color;
using theme::withOpacity;

using models::PageBlock;
using models::PageBlockGroup;
using models::PageBlockKind;
namespace KindX = models::PageBlockKindX;

namespace {

constexpr int kPad = 10, kSpacing = 6, kHeadingRow = 22;
// Holds a dash outside ASCII, which is why tooltipText decodes it with fromUtf8.
constexpr auto kAlready = " \u2014 already on this page";

QString groupHeading(PageBlockGroup group)
{
    switch (group) {
    case PageBlockGroup::write: return QStringLiteral("WRITE");
    case PageBlockGroup::show: return QStringLiteral("SHOW");
    case PageBlockGroup::sign: return QStringLiteral("SIGN");
    case PageBlockGroup::page: return QStringLiteral("PAGE PARTS");
    }
    return {};
}

// The order of display, walked by both groupHeadings and arrange. A new group needs an entry here
// as well as a heading above: without it, arrange would never place the group's tiles, although
// showView makes every tile visible.
constexpr PageBlockGroup kGroups[] = {PageBlockGroup::write, PageBlockGroup::show, PageBlockGroup::sign,
                                      PageBlockGroup::page};

} // namespace

// ---- tile ----

KindTile::KindTile(PageBlockKind kind, std::function<void(PageBlockKind)> onTap, QWidget* parent)
    : HoverTap(parent), m_kind(kind), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_Hover);
    resize(sizeHint());
    // Gives the tile its texts, cursor and colour targets at once, so it is complete before the
    // bar's first setArgs.
    setPlaced(false, m_colors);
}

QString KindTile::tooltipText() const
{
    return KindX::label(m_kind) + (m_placed ? QString::fromUtf8(kAlready) : QString());
}

// Marks whether the page already has this kind. Disabling the widget is what stops a second one,
// as Qt sends no mouse presses to disabled widgets; the cursor, texts and colours only show it.
void KindTile::setPlaced(bool placed, const theme::TavrixColors& colors)
{
    m_placed = placed;
    m_colors = colors;
    setToolTip(plainToolTip(tooltipText()));
    setAccessibleName(KindX::label(m_kind) + (placed ? QStringLiteral(", already on this page") : QString()));
    setEnabled(!placed);
    setCursor(placed ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // A disabled tile still shows its tooltip.
    setAttribute(Qt::WA_AlwaysShowToolTips, true);
    restyle();
}

// The sum is top padding, icon, gap, label and bottom padding, and paintEvent repeats its first
// terms: the icon sits at 10 and the label at 10 + 17 + 5 = 32. A label 14 high makes the tile 56
// high.
QSize KindTile::sizeHint() const
{
    const QFontMetricsF fm(blockFont(this, 11, 600));
    return QSize(kWidth, int(std::ceil(10 + 17 + 5 + fm.height() + 10)));
}

// Sets the four colours from two facts, with placed winning over hover, so a placed tile never
// lights up. These are targets; paintEvent draws whatever colour each one currently holds.
void KindTile::restyle()
{
    const bool lit = hovered() && !m_placed;
    m_fill.setTarget(lit ? withOpacity(m_colors.accent, 0.14) : color(m_colors.surface));
    m_border.setTarget(lit ? withOpacity(m_colors.accent, 0.55) : color(m_colors.borderSoft));
    m_icon.setTarget(m_placed ? withOpacity(m_colors.textFaint, 0.4)
                     : lit    ? color(m_colors.accent)
                              : color(m_colors.textMuted));
    m_label.setTarget(m_placed ? withOpacity(m_colors.textFaint, 0.5)
                      : lit    ? color(m_colors.text)
                               : color(m_colors.textMuted));
    update();
}

void KindTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border.toColor(), 1));
    p.setBrush(m_fill.toColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    paintGlyph(p, QRectF((width() - 17) / 2.0, 10, 17, 17), kindGlyph(m_kind), m_icon.toColor());
    const QFont f = blockFont(this, 11, 600);
    p.setFont(f);
    p.setPen(m_label.toColor());
    const QRectF text(4, 10 + 17 + 5, width() - 8, QFontMetricsF(f).height());
    // A label wider than the tile less 4 pixels on each side is cut with an ellipsis; the full
    // name is still in the tooltip.
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(KindX::label(m_kind), Qt::ElideRight, text.width()));
}

// ---- small buttons ----

BarButton::BarButton(Glyph glyph, double glyphSize, QString tooltip, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_glyphSize(glyphSize), m_onTap(std::move(onTap))
{
    setToolTip(plainToolTip(tooltip));
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
}

BarButton::BarButton(QString text, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_onTap(std::move(onTap))
{
    setAccessibleName(m_text);
    setCursor(Qt::PointingHandCursor);
}

// A button has either a glyph or a text, and this test decides which, as it does in paintEvent. A
// glyph of 14 asks for 22 by 22, the size arrange gives the buttons in its heading rows.
QSize BarButton::sizeHint() const
{
    if (m_glyph)
        return QSize(int(m_glyphSize) + 8, int(m_glyphSize) + 8);
    const QFontMetricsF fm(blockFont(this, 13, 600));
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 16, int(std::ceil(fm.height())) + 10);
}

void BarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_glyph) {
        // The glyph is centred in the actual size, not the hinted one, because the bar may give
        // the button other dimensions.
        paintGlyph(p, QRectF((width() - m_glyphSize) / 2, (height() - m_glyphSize) / 2, m_glyphSize, m_glyphSize),
                   *m_glyph, color(m_ink));
        return;
    }
    p.setFont(blockFont(this, 13, 600));
    p.setPen(color(m_ink));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

void BarButton::mouseReleaseEvent(QMouseEvent* e)
{
    // Qt keeps sending mouse events to the widget that was pressed, so a release can arrive from
    // outside it. The test lets the user cancel by dragging off the button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

// ---- bar ----

AddBlockBar::AddBlockBar(QWidget* parent)
    : QWidget(parent),
      m_closed(new GhostButton(Glyph::add, QString(), false, [this] { setOpen(true); }, this)),
      m_templates(new BarButton(kDashboardCustomize, 15, QStringLiteral("Start from a template"),
                                [this] { showTemplates(); }, this)),
      m_close(new BarButton(Glyph::close, 14, QStringLiteral("Close without adding anything"),
                            [this] { setOpen(false); }, this)),
      m_size(new QLineEdit(this)),
      m_sizeBack(new BarButton(QStringLiteral("Back"),
                               [this] {
                                   // Only the size question is dropped. m_open stays true, so the
                                   // bar goes back to the tiles.
                                   m_askingSize = false;
                                   showView();
                               },
                               this)),
      m_sizeAdd(new BarButton(QStringLiteral("Add"), [this] { confirmSize(); }, this)),
      m_templatesBack(new BarButton(kArrowBack, 14, QStringLiteral("Back"),
                                    [this] {
                                        m_showingTemplates = false;
                                        showView();
                                    },
                                    this)),
      m_templatesClose(new BarButton(Glyph::close, 14, QStringLiteral("Close without adding anything"),
                                     [this] { setOpen(false); }, this))
{
    // Tiles are appended in the order of KindX::all(), while tile() and arrange index them by the
    // enum's value. The two agree only as long as all() lists each kind once, in enum order.
    for (PageBlockKind kind : KindX::all())
        m_tiles.append(new KindTile(kind, [this](PageBlockKind k) { pick(k); }, this));
    m_size->setText(QStringLiteral("3x2"));
    m_size->setPlaceholderText(QStringLiteral("3x2"));
    m_size->setAlignment(Qt::AlignCenter);
    m_size->setFrame(false);
    m_size->setFont(blockFont(this, 13, 400));
    m_size->installEventFilter(this);
    connect(m_size, &QLineEdit::returnPressed, this, [this] { confirmSize(); });
    // Comes last because it touches every child created above.
    showView();
}

// Replaces the arguments and colours but leaves the three view flags alone, so a page refresh does
// not close an open bar.
void AddBlockBar::setArgs(AddBlockBarArgs args, const theme::TavrixColors& colors)
{
    m_args = std::move(args);
    m_colors = colors;
    m_closed->setLabel(m_args.label);
    m_closed->setColors(colors);
    m_templates->setInk(colors.accent);
    m_close->setInk(colors.textFaint);
    m_templatesBack->setInk(colors.textFaint);
    m_templatesClose->setInk(colors.textFaint);
    m_sizeBack->setInk(colors.textMuted);
    m_sizeAdd->setInk(colors.accent);
    // The placed state is worked out afresh for each tile, so a kind removed from the page becomes
    // available again.
    for (KindTile* tile : m_tiles)
        tile->setPlaced(m_args.placedKinds.contains(tile->kind()), colors);
    QPalette pal = m_size->palette();
    pal.setColor(QPalette::Base, color(colors.surface));
    pal.setColor(QPalette::Text, color(colors.text));
    pal.setColor(QPalette::PlaceholderText, color(colors.textFaint));
    pal.setColor(QPalette::Highlight, withOpacity(colors.accent, 0.3));
    m_size->setPalette(pal);
    m_size->setFont(blockFont(this, 13, 400));
    // Needed even if only the arguments changed: the label affects the closed button's width, and
    // onAddMany decides whether the template button shows.
    showView();
}

// Closing also clears the two inner views, so the next opening starts at the tiles.
void AddBlockBar::setOpen(bool open)
{
    m_open = open;
    if (!open) {
        m_askingSize = false;
        m_showingTemplates = false;
    }
    showView();
}

void AddBlockBar::showTemplates()
{
    // Templates add several blocks at once, so without an onAddMany callback the view has nothing
    // to deliver to and is not opened.
    if (!m_args.onAddMany)
        return;
    m_showingTemplates = true;
    showView();
}

// Keeps the order of KindX::all() within the group. An empty result makes arrange and
// groupHeadings leave the group out altogether.
QList<PageBlockKind> AddBlockBar::shown(PageBlockGroup group)
{
    QList<PageBlockKind> kinds;
    for (PageBlockKind kind : KindX::all())
        if (KindX::group(kind) == group)
            kinds.append(kind);
    return kinds;
}

KindTile* AddBlockBar::tile(PageBlockKind kind) const
{
    return m_tiles.value(int(kind));
}

QStringList AddBlockBar::groupHeadings() const
{
    QStringList headings;
    for (PageBlockGroup group : kGroups)
        if (!shown(group).isEmpty())
            headings.append(groupHeading(group));
    return headings;
}

// A table needs a size first, so that kind only switches the view and leaves the rest to
// confirmSize. Other kinds are built blank and delivered straight away.
void AddBlockBar::pick(PageBlockKind kind)
{
    if (kind == PageBlockKind::table) {
        m_askingSize = true;
        showView();
        return;
    }
    const PageBlock block = models::blankPageBlock(kind, m_args.ids);
    // The bar is closed and laid out before the callback runs, so a callback that calls setArgs
    // finds it already in its closed state.
    m_open = false;
    showView();
    if (m_args.onAdd)
        m_args.onAdd(block);
}

void AddBlockBar::pickTemplate(const models::PageTemplate& pageTemplate)
{
    // The blocks are built before the bar's state changes, and they go out in a single onAddMany
    // call rather than one call per block.
    const QList<PageBlock> blocks = pageTemplate.build(m_args.ids);
    m_showingTemplates = false;
    m_open = false;
    showView();
    if (m_args.onAddMany)
        m_args.onAddMany(blocks);
}

// Runs from Enter in the field and from the Add button. Text that does not parse as a size leaves
// the form open with the text as it was.
void AddBlockBar::confirmSize()
{
    const auto size = models::parseTableSize(m_size->text());
    if (!size)
        return;
    PageBlock table;
    // The id is requested only after the size has parsed, so a rejected attempt uses none up. ids
    // is called without a test, unlike onAdd, so setArgs has to provide it first.
    table.id = m_args.ids();
    table.kind = PageBlockKind::table;
    table.cells = models::emptyGrid(size->first, size->second);
    m_askingSize = false;
    m_open = false;
    showView();
    if (m_args.onAdd)
        m_args.onAdd(table);
}

// Brings children, layout and height into line with the flags. Its conditions must choose the same
// view as the branches in arrange, where the size form comes before the templates; otherwise the
// visible children would not be the ones placed.
void AddBlockBar::showView()
{
    const bool list = m_open && !m_askingSize && !m_showingTemplates;
    m_closed->setVisible(!m_open);
    m_templates->setVisible(list && bool(m_args.onAddMany));
    m_close->setVisible(list);
    for (KindTile* tile : m_tiles)
        tile->setVisible(list);
    const bool sizing = m_open && m_askingSize;
    m_size->setVisible(sizing);
    m_sizeBack->setVisible(sizing);
    m_sizeAdd->setVisible(sizing);
    // The field takes the focus only when no widget in the application has it, so opening the form
    // does not pull the focus away from another one.
    if (sizing && !QApplication::focusWidget())
        m_size->setFocus();
    const bool templates = m_open && !m_askingSize && m_showingTemplates;
    m_templatesBack->setVisible(templates);
    m_templatesClose->setVisible(templates);
    // The height the widget has now is compared with the height the new view needs. The bar does
    // not resize itself, so the owner learns through onHeightChanged that it has to.
    const int before = height();
    arrange(width(), true);
    updateGeometry();
    update();
    if (onHeightChanged && heightForWidth(width()) != before)
        onHeightChanged();
}

int AddBlockBar::heightForWidth(int width) const
{
    return arrange(width, false);
}

// One walk serves both uses: with apply false it only adds up the height, and with apply true it
// also moves the children and records texts and entries. Sharing the arithmetic keeps
// heightForWidth in step with what is placed.
int AddBlockBar::arrange(int width, bool apply) const
{
    if (apply) {
        m_texts.clear();
        m_entries.clear();
    }
    auto place = [apply](QWidget* w, const QRect& r) {
        if (apply)
            w->setGeometry(r);
    };
    auto text = [&](const QRectF& box, const QString& s, const QFont& f, const QColor& ink) {
        if (apply)
            m_texts.append({box, s, f, ink});
    };
    if (!m_open) {
        const QSize hint = m_closed->sizeHint();
        // The closed button keeps its natural width and shrinks only when the bar is narrower.
        place(m_closed, QRect(0, 0, std::min(width, hint.width()), hint.height()));
        m_box = QRectF();
        return hint.height();
    }
    // The usable width lies between the paddings: a bar 300 wide has 280, from 10 to 290. It stops
    // at 0 for very narrow bars.
    const int inner = std::max(0, width - kPad * 2);
    int y = kPad;
    const QFont headFont = blockFont(this, 10, 700, 0.6);
    if (m_askingSize) {
        const int rowH = 28;
        double x = kPad;
        // The empty string is a marker: paintEvent draws the grid glyph for such an entry instead
        // of text.
        text(QRectF(x, y, 15, rowH), QString(), QFont(), QColor()); // the grid icon's place
        x += 15 + 8;
        const QFont how = blockFont(this, 13, 400);
        const double howW = QFontMetricsF(how).horizontalAdvance(QStringLiteral("How big?")) + 1;
        text(QRectF(x, y, howW, rowH), QStringLiteral("How big?"), how, color(m_colors.textMuted));
        x += howW + 8;
        place(m_size, QRect(int(x), y + 3, 74, rowH - 6));
        x += 74 + 8;
        const QFont note = blockFont(this, 11, 400);
        const QString noteText = QStringLiteral("columns \u00D7 rows");
        text(QRectF(x, y, QFontMetricsF(note).horizontalAdvance(noteText) + 1, rowH), noteText, note,
             color(m_colors.textFaint));
        const QSize add = m_sizeAdd->sizeHint(), back = m_sizeBack->sizeHint();
        // Add and Back are placed from the right edge inwards, each centred in the 28 pixel row,
        // while the question and the field run from the left. The form's total height is 10 + 28 +
        // 10 = 48.
        place(m_sizeAdd, QRect(kPad + inner - add.width(), y + (rowH - add.height()) / 2, add.width(), add.height()));
        place(m_sizeBack, QRect(kPad + inner - add.width() - back.width(), y + (rowH - back.height()) / 2,
                                back.width(), back.height()));
        y += rowH + kPad;
    } else if (m_showingTemplates) {
        place(m_templatesBack, QRect(kPad, y, kHeadingRow, kHeadingRow));
        text(QRectF(kPad + kHeadingRow + 4, y, inner, kHeadingRow), QStringLiteral("TEMPLATES"), headFont,
             color(m_colors.textFaint));
        place(m_templatesClose, QRect(kPad + inner - kHeadingRow, y, kHeadingRow, kHeadingRow));
        y += kHeadingRow + 4;
        const QFont name = blockFont(this, 13, 600), about = blockFont(this, 11, 400);
        const double nameH = QFontMetricsF(name).height(), aboutH = QFontMetricsF(about).height();
        for (const models::PageTemplate& t : models::pageTemplates()) {
            // An entry holds a name line and a description line with padding. With heights of 16
            // and 14 it is 6 + 16 + 2 + 14 + 6 = 44, and the next one starts right below it.
            // mouseReleaseEvent relies on the entries having the order of pageTemplates().
            const QRectF entry(kPad, y, inner, 6 + nameH + 2 + aboutH + 6);
            if (apply)
                m_entries.append(entry);
            text(QRectF(kPad + 8, y + 6, inner - 16, nameH), t.name, name, color(m_colors.text));
            text(QRectF(kPad + 8, y + 6 + nameH + 2, inner - 16, aboutH), t.description, about,
                 color(m_colors.textFaint));
            y += int(std::ceil(entry.height()));
        }
        y += kPad;
    } else {
        text(QRectF(kPad, y, inner, kHeadingRow), m_args.label.toUpper(), headFont, color(m_colors.textFaint));
        place(m_close, QRect(kPad + inner - kHeadingRow, y, kHeadingRow, kHeadingRow));
        // The template button sits 4 pixels left of the close button: at a width of 300 they start
        // at 242 and 268.
        place(m_templates, QRect(kPad + inner - kHeadingRow * 2 - 4, y, kHeadingRow, kHeadingRow));
        y += kHeadingRow + 4;
        const QFont groupFont = blockFont(this, 10, 700, 0.7);
        const int groupH = int(std::ceil(QFontMetricsF(groupFont).height()));
        const int tileH = m_tiles.first()->sizeHint().height();
        for (PageBlockGroup group : kGroups) {
            const QList<PageBlockKind> kinds = shown(group);
            if (kinds.isEmpty())
                continue;
            text(QRectF(kPad, y, inner, groupH), groupHeading(group), groupFont, withOpacity(m_colors.textFaint, 0.7));
            y += groupH + kSpacing;
            int x = kPad;
            for (PageBlockKind kind : kinds) {
                // A tile wraps when it would pass the right edge, 290 at a width of 300. The first
                // test keeps the first tile of a line in place even if the bar is narrower than a
                // tile; without it, a blank line would be added first.
                if (x > kPad && x + KindTile::kWidth > kPad + inner) {
                    x = kPad;
                    y += tileH + kSpacing;
                }
                place(m_tiles[int(kind)], QRect(x, y, KindTile::kWidth, tileH));
                x += KindTile::kWidth + kSpacing;
            }
            y += tileH + kSpacing;
        }
        // The last group already added its 6 pixels of spacing, so 4 more bring the bottom padding
        // to 10.
        y += kPad - kSpacing;
    }
    m_box = QRectF(0, 0, width, y);
    return y;
}

// A new width can change how the tiles wrap, so everything is placed again. Visibility and
// onHeightChanged are left to showView.
void AddBlockBar::resizeEvent(QResizeEvent*)
{
    arrange(width(), true);
}

void AddBlockBar::paintEvent(QPaintEvent*)
{
    if (!m_open)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color(m_colors.border), 1));
    p.setBrush(color(m_colors.surfaceRaised));
    p.drawRoundedRect(m_box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    for (const Text& t : m_texts) {
        if (t.text.isEmpty()) {
            paintGlyph(p, QRectF(t.box.left(), t.box.center().y() - 7.5, 15, 15), kGridOn, color(m_colors.accent));
            continue;
        }
        p.setFont(t.font);
        p.setPen(t.ink);
        p.drawText(t.box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(t.font).elidedText(t.text, Qt::ElideRight, t.box.width()));
    }
    // The field has no frame of its own, so its box is painted here from the field's geometry,
    // slightly larger on each side.
    if (m_askingSize && m_size->isVisible()) {
        p.setPen(QPen(color(m_colors.borderSoft), 1));
        p.setBrush(color(m_colors.surface));
        p.drawRoundedRect(QRectF(m_size->geometry()).adjusted(-3.5, -2.5, 3.5, 2.5), 6, 6);
    }
}

// Only template entries are handled here, because they are painted rather than child widgets;
// tiles and buttons receive their own clicks.
void AddBlockBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_open || !m_showingTemplates || e->button() != Qt::LeftButton)
        return;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].contains(e->position())) {
            // The index in m_entries is used directly as the index of the template, since arrange
            // filled the list in that order.
            pickTemplate(models::pageTemplates().at(i));
            return;
        }
}

bool AddBlockBar::eventFilter(QObject* watched, QEvent* event)
{
    // Enter runs the size through returnPressed; the page's own shortcuts
    // never see it.
    if (watched == m_size && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The main Enter key and the one on the number pad have different key codes, so both are
        // tested.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            event->accept();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavrin::widgets::page_blocks
