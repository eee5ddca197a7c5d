#include "widgets/common/snack_bar.h"

#include "theme/app_colors.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavrin::widgets {

namespace {
constexpr int kMargin = 16;
constexpr int kPaddingX = 16;
constexpr int kHeight = 40;
constexpr int kMaxWidth = 560;
const QString kName = QStringLiteral("SnackBar");
} // namespace

SnackBar::SnackBar(QWidget* window, QString text, int durationMs) : ConsumerWidget(window), m_text(std::move(text))
{
    setObjectName(kName);
    setAccessibleName(m_text);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    window->installEventFilter(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QObject::deleteLater);
    m_timer.start(durationMs);
    place();
    show();
    raise();
}

QSize SnackBar::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(m_text) + 2 * kPaddingX, kHeight};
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
    return ConsumerWidget::eventFilter(watched, event);
}

void SnackBar::place()
{
    const QWidget* window = parentWidget();
    const int width = std::min({sizeHint().width(), kMaxWidth, std::max(0, window->width() - 2 * kMargin)});
    setGeometry((window->width() - width) / 2, window->height() - kMargin - kHeight, width, kHeight);
}

void SnackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, QColor::fromRgba(m_fill));
    p.setPen(QPen(QColor::fromRgba(m_border), 1));
    p.drawPath(shape);
    p.setPen(QColor::fromRgba(m_ink));
    const QRect textBox = rect().adjusted(kPaddingX, 0, -kPaddingX, 0);
    // Plain text: pack names come from outside.
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, textBox.width()));
}

SnackBar* shownSnackBar(QWidget* anchor)
{
    if (!anchor)
        return nullptr;
    return anchor->window()->findChild<SnackBar*>(kName, Qt::FindDirectChildrenOnly);
}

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
