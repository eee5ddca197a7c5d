/*
 * Builds the two dialogs and wraps each in a coroutine that opens it, waits for it and returns the
 * choice. The answer lives in a shared optional: submit() or pick() fills it before accept(),
 * while reject() leaves it empty, which the caller sees as a dismissal. Each coroutine takes its
 * own hold on that optional before opening, because the dialog deletes itself on close. In the
 * colour sheet a tap runs from the ColourSwatch through its callback to pick().
 */
#include "widgets/board/board_dialogs.h"

#include "widgets/theme/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin::widgets::board {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kNoColourGlyph = Glyph::formatColorReset;

// Sizes the dialog first, since its centre is only right once the layout has given it its size. It
// must therefore be called after the widgets are added. Without a parent the dialog is resized but
// not moved.
void centreOver(QWidget* dialog, QWidget* parent)
{
    dialog->adjustSize();
    if (QWidget* window = parent ? parent->window() : nullptr)
        dialog->move(window->mapToGlobal(window->rect().center()) - dialog->rect().center());
}

QLabel* titleLabel(const QString& title, const views::Look& look, QWidget* parent)
{
    auto* label = new QLabel(title, parent);
    // Titles come from the caller; plain text shows any markup in them literally instead of
    // letting QLabel interpret it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(look.font(15, QFont::DemiBold));
    label->setStyleSheet(s("color: %1;").arg(theme::color(look.colors.text).name()));
    return label;
}

} // namespace

// ---- the text question ----

TextAskDialog::TextAskDialog(const QString& hint, const QString& title, const QString& initial, QWidget* parent)
    : DialogFrame(parent), m_field(new QLineEdit(this)), m_save(new QPushButton(s("Save"), this)),
      m_cancel(new QPushButton(s("Cancel"), this))
{
    setObjectName(s("TextAskDialog"));
    setFixedWidth(360);
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->addWidget(titleLabel(title, m_look, this));
    layout->addSpacing(12);
    m_field->setText(initial);
    m_field->setPlaceholderText(hint);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, theme::color(c.textFaint));
    m_field->setPalette(palette);
    m_field->setStyleSheet(s("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 8px; color: %3; }")
                               .arg(theme::color(c.surface).name(), theme::color(c.border).name(), theme::color(c.text).name()));
    layout->addWidget(m_field);
    layout->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Push buttons in a QDialog are auto-default, so Enter in the field could click one of them.
    // With both flags off, Enter submits through the returnPressed connection below. The order of
    // the list puts Cancel to the left of Save.
    for (QPushButton* b : {m_cancel, m_save}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    m_cancel->setStyleSheet(views::flatButtonStyle(c.textMuted));
    m_save->setStyleSheet(views::flatButtonStyle(c.accent));
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    centreOver(this, parent);
    m_field->setFocus();
}

// Stores the text untouched, so saving an empty field answers with an empty string, which is
// different from the empty optional of a cancel.
void TextAskDialog::submit()
{
    *m_answer = m_field->text();
    // Must come after the answer is stored: accepting closes the dialog, and the waiting coroutine
    // then reads the optional.
    accept();
}

// The strings are taken by value so that the coroutine's frame owns them. The context pointer is
// used before the co_await and not after it.
Task<std::optional<QString>> askForText(QWidget* context, QString hint, QString title, QString initial)
{
    if (!context)
        co_return std::nullopt;
    auto* dialog = new TextAskDialog(hint, title, initial, context->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Keeps the optional alive past the dialog. After the wait the dialog may already be deleted,
    // so the result is read through this pointer and not through the dialog.
    const auto answer = dialog->answer();
    dialog->open();
    dialog->field()->setFocus();
    co_await views::DialogAnswer(dialog);
    co_return *answer;
}

// ---- the colour sheet ----

const QList<quint32> kStudioTones{0xFF7C4A4A, 0xFF7E5B3C, 0xFF6E663A, 0xFF4E6B4A,
                                  0xFF3D6360, 0xFF3F5B7A, 0xFF5A4E7C, 0xFF6E4560};

// A palette of 3 gives 3 + 8 + 1 = 12 entries. Duplicates are kept, so a current colour found in
// both the palette and the tones is marked twice, and one found in neither marks no swatch. The
// sheet relies on this order to split the list by index.
QList<SwatchChoice> colourSheetSwatches(const QList<quint32>& palette, std::optional<quint32> current)
{
    QList<SwatchChoice> out;
    for (const quint32 colour : palette + kStudioTones)
        out.append({colour, current && *current == colour});
    out.append({std::nullopt, !current});
    return out;
}

void paintSwatch(QPainter& p, const QRectF& box, const SwatchChoice& swatch, const theme::TavrixColors& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double ring = swatch.selected ? 2 : 1;
    // A pen is centred on the outline, so the circle is inset by half the ring. In a 30 px box a 2
    // px ring gives a 28 px circle whose outer edge just meets the box instead of being cut off.
    const QRectF circle = box.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    p.setPen(QPen(theme::color(swatch.selected ? colors.accent : colors.border), ring));
    p.setBrush(theme::color(swatch.colour ? *swatch.colour : colors.surface));
    p.drawEllipse(circle);
    if (!swatch.colour) {
        const QRectF glyph(box.center().x() - 7, box.center().y() - 7, 14, 14);
        paintGlyph(p, glyph, kNoColourGlyph, theme::color(colors.textFaint));
    }
    p.restore();
}

ColourSwatch::ColourSwatch(SwatchChoice swatch, const theme::TavrixColors& colors, std::function<void()> onTap,
                           QWidget* parent)
    : QWidget(parent), m_swatch(swatch), m_colors(colors), m_onTap(std::move(onTap))
{
    setObjectName(s("ColourSwatch"));
    setFixedSize(kSwatchSize, kSwatchSize);
    setCursor(Qt::PointingHandCursor);
}

void ColourSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintSwatch(p, QRectF(rect()), m_swatch, m_colors);
    // Drawn over the finished swatch as a circle of radius 15, half of kSwatchSize. paintSwatch()
    // has restored the painter, so antialiasing has to be turned on again.
    if (m_pressed) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(m_colors.text, 0.12));
        p.drawEllipse(QRectF(rect()).center(), 15, 15);
    }
}

void ColourSwatch::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the base class, which ignores the event so that it can reach the parent.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag is cleared before the callback runs, and releasing outside the swatch cancels the
    // tap. The callback comes last because in the sheet it closes the dialog that owns this
    // widget.
    const bool was = m_pressed;
    m_pressed = false;
    update();
    if (was && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

BoardColourSheet::BoardColourSheet(std::optional<quint32> current, const QString& title, QWidget* parent)
    : DialogFrame(parent), m_cancel(new QPushButton(s("Cancel"), this))
{
    setObjectName(s("BoardColourSheet"));
    const auto& c = m_look.colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(0);
    layout->addWidget(titleLabel(title, m_look, this));
    layout->addSpacing(14);

    const QList<SwatchChoice> choices = colourSheetSwatches(c.palette, current);
    // The first paletteCount entries of the choices are the palette; the rest, the no-colour
    // swatch included, go under the second heading.
    const int paletteCount = int(c.palette.size());
    auto heading = [&](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        QFont font = m_look.font(10, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        label->setFont(font);
        label->setStyleSheet(s("color: %1;").arg(theme::color(c.textFaint).name()));
        layout->addWidget(label);
        layout->addSpacing(8);
    };
    // Rows of swatches 10 px apart, as many as fit in 320 px.
    constexpr int kContentWidth = 320;
    constexpr int kGap = 10;
    // One gap is added because the last swatch in a row needs none after it: 330 / 40 gives 8 per
    // row, which take up 8 × 30 + 7 × 10 = 310 px.
    constexpr int kPerRow = (kContentWidth + kGap) / (kSwatchSize + kGap);
    auto flow = [&](int from, int to) {
        auto* box = new QWidget(this);
        const int count = to - from;
        // Rounds up to whole rows: the nine entries of the second group give (9 + 7) / 8 = 2 rows
        // and a height of 70 px. An empty palette still keeps the height of one row.
        const int rows = std::max(1, (count + kPerRow - 1) / kPerRow);
        box->setFixedSize(kContentWidth, rows * kSwatchSize + (rows - 1) * kGap);
        for (int i = from; i < to; ++i) {
            const int at = i - from;
            const std::optional<quint32> colour = choices[i].colour;
            // The colour is captured by value because the tap comes long after this constructor's
            // locals are gone.
            auto* swatch = new ColourSwatch(choices[i], c, [this, colour] { pick(colour); }, box);
            // The box has no layout, so each swatch is placed by hand: the ninth, at 8, goes to
            // column 0 of row 1, at (0, 40).
            swatch->move((at % kPerRow) * (kSwatchSize + kGap), (at / kPerRow) * (kSwatchSize + kGap));
            m_swatches.append(swatch);
        }
        layout->addWidget(box);
    };
    heading(s("THEME PALETTE"));
    flow(0, paletteCount);
    layout->addSpacing(14);
    heading(s("STUDIO TONES"));
    flow(paletteCount, int(choices.size()));
    layout->addSpacing(14);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel->setAutoDefault(false);
    m_cancel->setStyleSheet(views::flatButtonStyle(c.textMuted));
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    centreOver(this, parent);
}

// An empty optional in m_answer already means dismissed, so the choice of no colour is stored as
// kNoBoardColour to keep the two apart.
void BoardColourSheet::pick(std::optional<quint32> colour)
{
    *m_answer = colour.value_or(kNoBoardColour);
    accept();
}

Task<std::optional<quint32>> askForBoardColour(QWidget* context, std::optional<quint32> current, QString title)
{
    if (!context)
        co_return std::nullopt;
    auto* sheet = new BoardColourSheet(current, title, context->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Taken before open() for the same reason as in askForText(): the sheet may be gone when the
    // wait ends.
    const auto answer = sheet->answer();
    sheet->open();
    co_await views::DialogAnswer(sheet);
    co_return *answer;
}

} // namespace tavrin::widgets::board
