/*
 * Paints a rounded, accent-filled button whose press asks for sign-in. rebuild() copies the
 * watched login requirement and accent colour into m_shown and m_accent, and sizeHint() and
 * paintEvent() work from those copies and the stored bar height. A left click and the Space,
 * Return and Enter keys end in press().
 */
#include "widgets/account/log_in_button.h"

#include "state/online/account_providers.h"
#include "theme/app_colors.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

namespace {
const QString kLabel = QStringLiteral("Log in");
constexpr int kPadding = 10;
constexpr double kRadius = 8.0;

QFont labelFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

// The desktop bar of 30 gives 22; the compact bar of 44 gives 36, cut to 34.
int BarButtonLook::heightFor(int topBarHeight) { return std::clamp(topBarHeight - 8, 22, 34); }

// Alpha plays no part, so black gives 0 and white 1 however see-through they are.
double BarButtonLook::luminance(quint32 argb)
{
    // Undoes the sRGB curve for the lowest byte of v, which is why the calls below shift red and
    // green down first.
    const auto channel = [](quint32 v) {
        const double c = double(v & 0xFF) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(argb >> 16) + 0.7152 * channel(argb >> 8) + 0.0722 * channel(argb);
}

// Mid grey, 0xFF808080, comes to about 0.22 and takes the light label.
quint32 BarButtonLook::labelOn(quint32 fill) { return luminance(fill) > 0.45 ? kDarkLabel : kLightLabel; }

LogInButton::LogInButton(QWidget* parent, int topBarHeight)
    : ConsumerWidget(parent), m_topBarHeight(topBarHeight)
{
    setAccessibleName(kLabel);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    hide();
}

QSize LogInButton::sizeHint() const
{
    if (!m_shown)
        return {0, 0};
    const QFontMetrics metrics(labelFont(font()));
    return {metrics.horizontalAdvance(kLabel) + 2 * kPadding, BarButtonLook::heightFor(m_topBarHeight)};
}

void LogInButton::rebuild()
{
    // Set before setFixedSize(), as sizeHint() answers 0 by 0 while m_shown is false.
    m_shown = watch(state::loginRequirementProvider) == state::LoginRequirement::guest;
    m_accent = watch(theme::appColorsProvider).accent;
    setVisible(m_shown);
    setFixedSize(sizeHint());
    update();
}

void LogInButton::setTopBarHeight(int topBarHeight)
{
    if (topBarHeight == m_topBarHeight)
        return;
    m_topBarHeight = topBarHeight;
    setFixedSize(sizeHint());
}

void LogInButton::press() { state::requestSignIn(container()); }

void LogInButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(shape, QColor::fromRgba(m_accent));
    p.setFont(labelFont(font()));
    p.setPen(QColor::fromRgba(BarButtonLook::labelOn(m_accent)));
    p.drawText(rect(), Qt::AlignCenter, kLabel);
}

void LogInButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the button does nothing, so a press can be dragged off to call it off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

void LogInButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        press();
    else
        ConsumerWidget::keyPressEvent(event);
}

} // namespace tavrin::widgets
