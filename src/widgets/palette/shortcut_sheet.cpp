/*
 * Builds a read-only sheet that lists the shortcut table by group, between a title above and a
 * note and footer below. The constructor makes all of it once and nothing is refreshed later, so
 * the sheet shows the table as it was when opened. Two small widgets paint the glyphs and the key
 * chips; the chips sit in slots of fixed width so that the descriptions line up. The list alone
 * scrolls, while the other parts stay in place.
 */
#include "widgets/palette/shortcut_sheet.h"

#include "widgets/common/shortcuts.h"
#include "widgets/palette/sheet_body.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::widgets::palette {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// A glyph of a fixed size.
class GlyphView : public QWidget {
    Q_OBJECT

public:
    GlyphView(Glyph glyph, int size, QColor color, QWidget* parent)
        : QWidget(parent), m_glyph(glyph), m_color(std::move(color))
    {
        // Fixed, so the rows' layouts cannot stretch it; the glyph is painted over the whole
        // square.
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintGlyph(p, QRectF(rect()), m_glyph, m_color);
    }

private:
    Glyph m_glyph;
    QColor m_color;
};

// The keys label in a small rounded chip.
class Key : public QWidget {
    Q_OBJECT

public:
    Key(QString keys, const views::Look& look, QWidget* parent) : QWidget(parent), m_keys(std::move(keys)), m_look(look)
    {
        setObjectName(s("ShortcutKey"));
        // The layout keeps the chip at its size hint, so it hugs its text instead of filling the
        // slot.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Hides QWidget's own font(). Both sizeHint and paintEvent call this one, so the text is
    // measured in the font it is drawn in. The style hint picks a fixed-width font where no family
    // has that name.
    QFont font() const
    {
        QFont f = m_look.font(11, QFont::DemiBold);
        f.setFamily(s("monospace"));
        f.setStyleHint(QFont::Monospace);
        return f;
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Rounded up with one spare pixel. Keys 40.3 wide give 42, and with 7 px on each side a
        // chip of 56; keys 90 wide would need 106 and are held at the slot's 96, leaving 82 for
        // the text.
        const int text = int(std::ceil(metrics.horizontalAdvance(m_keys))) + 1;
        return {std::min(ShortcutSheet::kKeySlot, 7 + text + 7), 3 + int(std::ceil(metrics.height())) + 3};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::color(m_look.colors.border), 1));
        p.setBrush(theme::color(m_look.colors.surface));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        views::drawLine(p, QRectF(7, 0, width() - 14, height()), m_keys, font(), theme::color(m_look.colors.text));
    }

private:
    QString m_keys;
    views::Look m_look;
};

} // namespace

ShortcutSheet::ShortcutSheet(QWidget* context) : PaletteSheet(context)
{
    setObjectName(s("ShortcutSheet"));
    // The sheet has no input field to take the keyboard, so it accepts focus itself.
    setFocusPolicy(Qt::StrongFocus);
    const auto& c = look().colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = new QWidget(this);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(16, 14, 16, 10);
    titleRow->setSpacing(10);
    titleRow->addWidget(new GlyphView(Glyph(0xe312), 17, theme::color(c.textFaint), title));
    titleRow->addWidget(plainLabel(s("Keyboard shortcuts"), look().font(15, QFont::DemiBold), c.text, title), 1);
    layout->addWidget(title);
    layout->addWidget(makePaletteDivider(look(), this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(s("ShortcutList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body follows the viewport's width, so long lists need the vertical bar alone.
    scroll->setWidgetResizable(true);
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    // The viewport has a fill of its own, separate from the cleared palette colours.
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(16, 12, 16, 14);
    list->setSpacing(0);
    QFont groupFont = look().font(10, QFont::DemiBold);
    groupFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const QStringList groups = shortcutGroups();
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QString& group = groups.at(g);
        QLabel* heading = plainLabel(group.toUpper(), groupFont, c.textFaint, body);
        heading->setObjectName(s("ShortcutGroup"));
        heading->setContentsMargins(0, 2, 0, 6);
        list->addWidget(heading);
        // The whole table is searched for each group, so its rows need not be sorted by group;
        // inside a group they keep the table's order. The match uses the group name as stored, and
        // only the heading is in capitals.
        for (const ShortcutEntry& row : kShortcuts()) {
            if (row.group != group)
                continue;
            auto* line = new QWidget(body);
            line->setObjectName(s("ShortcutRow"));
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 3, 0, 3);
            lineLayout->setSpacing(0);
            auto* slot = new QWidget(line);
            // Every description starts 96 + 12 = 108 px into its line, however short the keys: a
            // chip of 56 leaves 40 px of its slot empty.
            slot->setFixedWidth(kKeySlot);
            auto* slotLayout = new QHBoxLayout(slot);
            slotLayout->setContentsMargins(0, 0, 0, 0);
            slotLayout->addWidget(new Key(row.keys, look(), slot), 0, Qt::AlignLeft | Qt::AlignVCenter);
            slotLayout->addStretch(1);
            lineLayout->addWidget(slot);
            lineLayout->addSpacing(kKeyGap);
            QLabel* description = plainLabel(row.label, look().font(13), c.textMuted, line);
            description->setObjectName(s("ShortcutDescription"));
            lineLayout->addWidget(description, 1);
            list->addWidget(line);
        }
        // Also added after the last group, on top of the list's bottom margin of 14.
        list->addSpacing(12);
    }
    // Handed over once its layout is filled; QScrollArea wants the layout set before this call.
    // The scroll area owns the body from here.
    scroll->setWidget(body);
    // setWidget turns the body's fill on, in the window colour: the panel shows through instead.
    body->setAutoFillBackground(false);
    stylePaletteScrollBar(scroll->verticalScrollBar(), look());
    // The stretch gives spare height to the list, so the title, note and footer keep theirs.
    layout->addWidget(scroll, 1);

    auto* note = new QWidget(this);
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(16, 0, 16, 12);
    noteRow->setSpacing(8);
    // Aligned to the top, so the glyph stays beside the first line when the note wraps.
    noteRow->addWidget(new GlyphView(Glyph(0xe80b), 13, theme::color(c.accentAlt), note), 0, Qt::AlignTop);
    QLabel* noteText = plainLabel(
        s("Ctrl+Alt+N adds a task from anywhere, even when Tavrin isn't the window you're in."), look().font(12),
        c.textMuted, note);
    noteText->setWordWrap(true);
    noteRow->addWidget(noteText, 1);
    layout->addWidget(note);
    layout->addWidget(new PaletteFooter(s("F1 opens this any time \u00b7 Esc to close"), look(), this));
}

// Without a context nothing is built. Otherwise the task lasts as long as openPalette's own.
Task<void> showShortcutSheet(QWidget* context)
{
    if (!context)
        co_return;
    co_await openPalette(context, new ShortcutSheet(context));
}

} // namespace tavrin::widgets::palette

#include "shortcut_sheet.moc"
