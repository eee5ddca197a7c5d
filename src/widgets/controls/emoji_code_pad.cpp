/*
 * Lays out a grid of emoji keys, collects the taps into a sequence and passes the joined code to a
 * callback on confirmation. The entered list is the one state behind everything shown: taps and
 * backspace change it and then call refresh(), which sets the text, fonts and button states.
 * refresh() in turn requests a rebuild, where the theme colours are applied. Submitting leaves the
 * entered sequence in place.
 */
#include "widgets/controls/emoji_code_pad.h"

#include "theme/app_colors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin::widgets {

namespace {

constexpr int kKeysPerRow = 8;

// Code points above 0xFFFF take two QChars, a surrogate pair, so a key is kept as a string and not
// as a single QChar. 0x1F355 gives a string of size 2, 0x26A1 one of size 1.
QString codePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// Sizes are in pixels, so the emoji fit the fixed 28 px keys whatever the screen's DPI.
QFont emojiFont(int pixelSize)
{
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// Built once on the first call; the reference stays valid afterwards. The position in this list is
// the index that tapKey() takes, and the strings themselves make up the code, so replacing a point
// changes which codes can be entered.
const QStringList& EmojiCodePad::keys()
{
    static const QStringList list = [] {
        const char32_t points[] = {0x1F355, 0x1F3B8, 0x1F319, 0x1F525, 0x1F427, 0x1F3AF, 0x1F335, 0x1F984,
                                   0x26A1,  0x1F369, 0x1F388, 0x1F422, 0x1F30A, 0x1F3B2, 0x1F340, 0x1F6F8,
                                   0x1FA90, 0x1F383, 0x1F41D, 0x1F344, 0x1F381, 0x1F42C, 0x1F308, 0x1F951};
        QStringList out;
        for (char32_t p : points)
            out.append(codePoint(p));
        return out;
    }();
    return list;
}

EmojiCodePad::EmojiCodePad(QString label, Submit onSubmit, QWidget* parent)
    : ConsumerWidget(parent), m_onSubmit(std::move(onSubmit))
{
    setObjectName(QStringLiteral("EmojiCodePad"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* grid = new QGridLayout();
    grid->setSpacing(4);
    for (int i = 0; i < keys().size(); ++i) {
        auto* key = new QToolButton(this);
        key->setText(keys()[i]);
        key->setFont(emojiFont(15));
        key->setFixedSize(28, 28);
        key->setAutoRaise(true);
        // The index is captured by value, so each key keeps its own number after the loop has
        // moved on.
        connect(key, &QToolButton::clicked, this, [this, i] { tapKey(i); });
        // Keys fill the grid row by row: key 10 lands in row 1, column 2, and the 24 keys make
        // three rows.
        grid->addWidget(key, i / kKeysPerRow, i % kKeysPerRow);
        m_keys.append(key);
    }
    column->addLayout(grid);
    auto* row = new QHBoxLayout();
    m_entry = new QLabel(this);
    m_entry->setTextFormat(Qt::PlainText);
    m_entry->setWordWrap(true);
    row->addWidget(m_entry, 1);
    m_backspace = new QToolButton(this);
    m_backspace->setText(QStringLiteral("⌫"));
    m_backspace->setToolTip(QStringLiteral("Backspace"));
    m_backspace->setAutoRaise(true);
    connect(m_backspace, &QToolButton::clicked, this, [this] { backspace(); });
    row->addWidget(m_backspace);
    column->addLayout(row);
    m_confirm = new QPushButton(std::move(label), this);
    m_confirm->setFlat(true);
    connect(m_confirm, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_confirm, 0, Qt::AlignRight);
    // Has to come last, as refresh() uses the entry label, the backspace and the confirm button.
    refresh();
}

// An index outside the pad is ignored. The sequence has no upper limit, and the label wraps as it
// grows.
void EmojiCodePad::tapKey(int index)
{
    if (index < 0 || index >= keys().size())
        return;
    m_entered.append(keys()[index]);
    refresh();
}

void EmojiCodePad::backspace()
{
    if (m_entered.isEmpty())
        return;
    // Each entry is a whole emoji, so this never cuts a surrogate pair in half. The same holds for
    // the minimum length, which counts entries and not QChars.
    m_entered.removeLast();
    refresh();
}

// Checks the length again although the button is disabled below it, since this method is public
// and can be called directly. An empty callback makes it do nothing.
void EmojiCodePad::submit()
{
    if (canSubmit() && m_onSubmit)
        m_onSubmit(code());
}

// Watching the colour provider brings this back when the theme changes; refresh() brings it back
// when the sequence changes, which matters because the entry's colour depends on whether anything
// is entered.
void EmojiCodePad::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    const QString keyStyle = QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 6px; }")
                                 .arg(QColor::fromRgba(colors.border).name(QColor::HexArgb));
    for (QToolButton* key : m_keys)
        key->setStyleSheet(keyStyle);
    QPalette faint = m_entry->palette();
    faint.setColor(QPalette::WindowText, QColor::fromRgba(m_entered.isEmpty() ? colors.textFaint : colors.text));
    m_entry->setPalette(faint);
    QPalette back = m_backspace->palette();
    back.setColor(QPalette::ButtonText, QColor::fromRgba(colors.textFaint));
    m_backspace->setPalette(back);
}

void EmojiCodePad::refresh()
{
    if (m_entered.isEmpty()) {
        QFont hint = font();
        hint.setPixelSize(11);
        m_entry->setFont(hint);
        m_entry->setText(QStringLiteral("Tap a sequence above"));
    } else {
        // The spaces are for reading only; code() joins the same entries without them.
        m_entry->setFont(emojiFont(17));
        m_entry->setText(m_entered.join(QStringLiteral(" ")));
    }
    m_backspace->setVisible(!m_entered.isEmpty());
    m_confirm->setEnabled(canSubmit());
    requestRebuild();
}

} // namespace tavrin::widgets
