/*
 * Builds the colours, font and size that writing text is drawn with, keeps the line spacing of a
 * text edit uniform through Enter and paste, and runs a popup that changes font and size. The
 * popup lays out its rows and chips once as keyed rectangles; painting and clicks both read those.
 * A click becomes a key such as "size:15", which turns into a change function handed to the
 * caller's writer. The popup keeps its own copy of the settings, so its marks show the state from
 * when it was opened.
 */
#include "widgets/inspector/writing_look.h"

#include "theme/app_theme.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/theme/icon_font.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace tavrin::widgets::inspector {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

quint32 argb(const QColor& c) { return c.rgba(); }

constexpr double kWidth = 250;
constexpr double kFontRow = 36;
constexpr double kSizeRow = 40;
constexpr double kPad = 6;

QFont familyFont(const std::optional<QString>& family, double size, int weight = QFont::Normal)
{
    QFont f = px(size, weight);
    if (family)
        f.setFamily(*family);
    return f;
}

} // namespace

// Looks for a line with another height first and leaves a document that is already spaced
// untouched. This makes repeated calls cheap and, more importantly, keeps the undo steps the user
// has built up.
void spaceLines(QTextDocument* doc, double lineHeight)
{
    QTextBlockFormat spaced;
    // Proportional height is given in percent, so a factor of 1.5 is stored as 150.
    spaced.setLineHeight(lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    bool needed = false;
    for (QTextBlock b = doc->begin(); b.isValid() && !needed; b = b.next())
        needed = b.blockFormat().lineHeight() != spaced.lineHeight()
            || b.blockFormat().lineHeightType() != spaced.lineHeightType();
    if (!needed)
        return;
    // Turning undo off makes Qt clear the existing undo stack, which is why this point is reached
    // only when some line needs the change. The earlier setting is put back afterwards.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.select(QTextCursor::Document);
    // Merging sets the line height properties alone; alignment, indents and other block properties
    // stay as they are.
    c.mergeBlockFormat(spaced);
    doc->setUndoRedoEnabled(undo);
}

bool breakLine(QTextEdit* edit, QKeyEvent* event)
{
    if (edit->isReadOnly() || !event->matches(QKeySequence::InsertParagraphSeparator))
        return false;
    QTextCursor c = edit->textCursor();
    // Passing both formats carries the line height and the text style over to the new line.
    // Selected text is replaced by the break.
    c.insertBlock(c.blockFormat(), c.charFormat());
    // textCursor() returned a copy, so the edit's own caret moves only once the copy is set back.
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
    return true;
}

void insertPlain(QTextEdit* edit, const QMimeData* source)
{
    if (edit->isReadOnly() || !source || !source->hasText())
        return;
    QString text = source->text();
    // The pair has to be replaced before the lone carriage return: in the other order "a\r\nb"
    // would become "a\n\nb", with an empty line in between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QTextCursor c = edit->textCursor();
    // Each "\n" starts a new block that takes over the current block's format, and so its line
    // height.
    c.insertText(text);
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
}

// Colours go in as packed ARGB values. A writing font without a family of its own gives an empty
// family name.
models::MarkupLook writingLook(const theme::TavrixColors& colors, const models::CompanionSettings& settings)
{
    models::MarkupLook look;
    look.text = colors.text;
    look.accent = colors.textFaint;
    look.prefix = colors.accent;
    look.highlight = argb(theme::withOpacity(colors.accentAlt, 0.30));
    look.codeFill = argb(theme::withOpacity(colors.textFaint, 0.14));
    look.fontFamily = theme::AppTheme::writingFamily(settings.writingFont).value_or(QString());
    look.textSize = settings.writingSize;
    return look;
}

const QList<int>& writingSizes()
{
    static const QList<int> sizes{12, 13, 15, 17, 20};
    return sizes;
}

// The popup flag lets a click outside close the menu. The translucent background keeps the corners
// outside the rounded box see-through.
WritingFontMenu::WritingFontMenu(const models::CompanionSettings& settings, const theme::TavrixColors& colors,
                                 Write write, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_colors(colors), m_write(std::move(write))
{
    setObjectName(s("WritingFontMenu"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    layOut();
    resize(sizeHint());
}

// Font rows must be added first and in the order of writingFonts(), because paintEvent() finds
// them by index; the size chips are found by key.
void WritingFontMenu::layOut()
{
    m_items.clear();
    double y = kPad;
    for (const theme::WritingFont& font : theme::AppTheme::writingFonts()) {
        m_items.append({s("font:") + font.id, QRectF(kPad, y, kWidth - 2 * kPad, kFontRow)});
        y += kFontRow;
    }
    m_dividerY = y + 4;
    y += 9;
    double x = kPad + 10;
    for (int size : writingSizes()) {
        // Chips widen with the letter they show: 29.2 px for size 12, 34 px for size 20.
        const double w = 22 + size * 0.6;
        m_items.append({s("size:") + QString::number(size), QRectF(x, y + (kSizeRow - 28) / 2, w, 28)});
        x += w + 4;
    }
}

QSize WritingFontMenu::sizeHint() const
{
    const int rows = int(theme::AppTheme::writingFonts().size());
    // With three fonts this gives 12 + 108 + 9 + 40 = 169 px.
    return QSize(int(kWidth), int(kPad * 2 + rows * kFontRow + 9 + kSizeRow));
}

QRectF WritingFontMenu::rectOf(const QString& key) const
{
    for (const Item& item : m_items) {
        if (item.key == key)
            return item.rect;
    }
    return {};
}

bool WritingFontMenu::checked(const QString& fontId) const
{
    bool known = false;
    for (const theme::WritingFont& font : theme::AppTheme::writingFonts())
        known = known || font.id == m_settings.writingFont;
    // An unknown id draws like "match", so "match" carries the check.
    return fontId == (known ? m_settings.writingFont : s("match"));
}

quint32 WritingFontMenu::chipOutline(int size) const
{
    // An exact match is needed: a stored size of 14 gives no chip the accent outline.
    return m_settings.writingSize == double(size) ? m_colors.accent : m_colors.borderSoft;
}

// Both prefixes are five characters long, so mid(5) leaves the id or number. The changes capture
// their value by copy, so they don't depend on the menu still existing when they run. An unknown
// key leaves the menu open.
void WritingFontMenu::choose(const QString& key)
{
    if (key.startsWith(s("font:"))) {
        const QString id = key.mid(5);
        if (m_write)
            m_write([id](models::CompanionSettings& settings) { settings.writingFont = id; });
    } else if (key.startsWith(s("size:"))) {
        const double size = key.mid(5).toDouble();
        if (m_write)
            m_write([size](models::CompanionSettings& settings) { settings.writingSize = size; });
    } else {
        return;
    }
    close();
}

void WritingFontMenu::mouseReleaseEvent(QMouseEvent* event)
{
    for (const Item& item : std::as_const(m_items)) {
        if (item.rect.contains(event->position())) {
            choose(item.key);
            return;
        }
    }
}

void WritingFontMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px outline on whole pixels instead of smearing it over two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme::color(m_colors.border), 1));
    p.setBrush(theme::color(m_colors.surfaceRaised));
    p.drawRoundedRect(box, 10, 10);
    const QList<theme::WritingFont>& fonts = theme::AppTheme::writingFonts();
    for (int i = 0; i < fonts.size(); ++i) {
        const theme::WritingFont& font = fonts[i];
        const QRectF r = m_items[i].rect;
        if (checked(font.id))
            paintGlyph(p, QRectF(r.left() + 4, r.center().y() - 7.5, 15, 15), Glyph::check, theme::color(m_colors.accent));
        // Room for the check is kept on unchecked rows too, so all labels start at the same x.
        const double x = r.left() + 4 + 18 + 6;
        // Each label previews its own family; a font that names none is shown in the current body
        // family.
        const std::optional<QString> family = font.family ? font.family : theme::AppTheme::currentBodyFamily();
        p.setPen(theme::color(m_colors.text));
        p.setFont(familyFont(family, 13));
        p.drawText(QRectF(x, r.top() + 2, r.right() - x, 18), Qt::AlignLeft | Qt::AlignVCenter, font.label);
        p.setPen(theme::color(m_colors.textFaint));
        p.setFont(px(11));
        p.drawText(QRectF(x, r.top() + 19, r.right() - x, 15), Qt::AlignLeft | Qt::AlignVCenter, font.description);
    }
    p.setPen(QPen(theme::color(m_colors.borderSoft), 1));
    p.drawLine(QPointF(kPad, m_dividerY), QPointF(kWidth - kPad, m_dividerY));
    for (int size : writingSizes()) {
        const QRectF r = rectOf(s("size:") + QString::number(size));
        p.setPen(QPen(theme::color(chipOutline(size)), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(theme::color(m_colors.text));
        p.setFont(px(size, QFont::DemiBold));
        p.drawText(r, Qt::AlignCenter, s("A"));
    }
}

// Lines up the menu's right edge with that of `below`: a right edge at 300 and a width of 250 put
// its left at 50. The menu deletes itself on closing, so the returned pointer must not be used
// after that.
WritingFontMenu* openWritingFontMenu(QWidget* anchor, const QRectF& below, const models::CompanionSettings& settings,
                                     const theme::TavrixColors& colors, WritingFontMenu::Write write)
{
    auto* menu = new WritingFontMenu(settings, colors, std::move(write), anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint at = anchor->mapToGlobal(QPointF(below.right() - menu->width(), below.bottom() + 4).toPoint());
    menu->move(at);
    menu->show();
    return menu;
}

} // namespace tavrin::widgets::inspector
