/*
 * Shows a short notice centred at the bottom of a window and removes it when its timer fires.
 * showSnackBar deletes an earlier notice and creates the new one as a child of the window. The
 * constructor sets the font before calling place, which measures and wraps with it; place stores
 * the lines that painting draws, and an event filter on the window calls it again on every resize.
 */
#include "widgets/common/snack_bar.h"

#include "theme/app_colors.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {
constexpr int kMargin = 16;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 11;
constexpr int kHeight = 40;
constexpr int kMaxWidth = 560;
const QString kName = QStringLiteral("SnackBar");
} // namespace

QStringList snackBarLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    // Gives the text back uncut when nothing can be wrapped. A narrow window gets here: 50 px wide
    // leaves 50 - 32 = 18 for the bar and 18 - 32 = -14 for the text.
    if (text.isEmpty() || width <= 0)
        return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The line just created marks where the remaining text starts; with a limit of 3, this is
        // true once two lines are stored.
        if (lines.size() == kSnackBarMaxLines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Breaks at spaces leave the space at the line's end.
        QString part = text.mid(line.textStart(), line.textLength());
        while (part.endsWith(u' '))
            part.chop(1);
        lines.append(part);
    }
    layout.endLayout();
    return lines.isEmpty() ? QStringList{text} : lines;
}

SnackBar::SnackBar(QWidget* window, QString text, int durationMs)
    : ConsumerWidget(window), m_text(std::move(text)), m_durationMs(durationMs)
{
    setObjectName(kName);
    setAccessibleName(m_text);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    window->installEventFilter(this);
    m_timer.setSingleShot(true);
    // Deferred, because the timer is a member and must not be destroyed inside its own signal.
    connect(&m_timer, &QTimer::timeout, this, &QObject::deleteLater);
    m_timer.start(durationMs);
    place();
    show();
    raise();
}

QSize SnackBar::sizeHint() const
{
    // Rounded up, with a pixel to spare: a line exactly as wide as its text
    // may still break.
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))) + 1;
    // A 700 px text asks for 701 + 32 = 733, is capped at 560 and wraps at 528. Three lines of 16
    // px then need 48 + 22 = 70, while a single one (38) is raised to 40.
    const int width = std::min(text + 2 * kPaddingX, kMaxWidth);
    const auto lines = snackBarLines(m_text, font(), width - 2 * kPaddingX).size();
    return {width, std::max(kHeight, int(lines) * QFontMetrics(font()).lineSpacing() + 2 * kPaddingY)};
}

void SnackBar::rebuild()
{
    const theme::TavrixColors colors = watch(theme::appColorsProvider);
    m_fill = colors.surfaceRaised;
    m_border = colors.border;
    m_ink = colors.text;
    update();
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The resize is only observed; the window still handles it.
    return ConsumerWidget::eventFilter(watched, event);
}

void SnackBar::place()
{
    const QWidget* window = parentWidget();
    // Keeps the margin on both sides: a 400 px window allows 368. The lines are wrapped again for
    // the final width, which may be below the size hint's.
    const int width = std::min({sizeHint().width(), kMaxWidth, std::max(0, window->width() - 2 * kMargin)});
    m_lines = snackBarLines(m_text, font(), width - 2 * kPaddingX);
    const int height = std::max(kHeight, int(m_lines.size()) * QFontMetrics(font()).lineSpacing() + 2 * kPaddingY);
    setGeometry((window->width() - width) / 2, window->height() - kMargin - height, width, height);
    update();
}

void SnackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset puts the 1 px border on pixel centres, inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, QColor::fromRgba(m_fill));
    p.setPen(QPen(QColor::fromRgba(m_border), 1));
    p.drawPath(shape);
    p.setPen(QColor::fromRgba(m_ink));
    const QFontMetrics fm(font());
    const int block = int(m_lines.size()) * fm.lineSpacing();
    // Centres the block of lines: one 16 px line in a height of 40 starts at 12.
    int y = (height() - block) / 2;
    // Plain text, line by line: pack names and paths come from outside.
    for (const QString& line : m_lines) {
        p.drawText(QRect(kPaddingX, y, width() - 2 * kPaddingX, fm.lineSpacing()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
}

SnackBar* shownSnackBar(QWidget* anchor)
{
    if (!anchor)
        return nullptr;
    // Looks only among the window's own children, so a notice in another window is not found.
    return anchor->window()->findChild<SnackBar*>(kName, Qt::FindDirectChildrenOnly);
}

// The old notice is deleted on the spot; with a deferred delete the search would find it again and
// the loop would not end. The window owns the returned bar, which deletes itself after its time,
// so don't keep a plain pointer to it.
SnackBar* showSnackBar(QWidget* anchor, const QString& text, int durationMs)
{
    if (!anchor || !anchor->isVisible())
        return nullptr;
    QWidget* window = anchor->window();
    // One at a time: the newer notice replaces the older at once.
    while (SnackBar* old = shownSnackBar(anchor))
        delete old;
    return new SnackBar(window, text, durationMs);
}

} // namespace tavrin::widgets
