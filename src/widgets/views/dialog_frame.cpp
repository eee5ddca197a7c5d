/*
 * Provides the rounded panel, row buttons and icons that dialogs are built from, and lets a
 * coroutine wait for a dialog to end. A dialog takes its container, colours and text scale from
 * its parent once, at construction, and its painting, heading and field style use that copy.
 * RowButtons tests hits against the same centres it offers to callers. DialogAnswer shares its
 * result with the signal handlers that resume the waiting coroutine.
 */
#include "widgets/views/dialog_frame.h"

#include "platform/reactive/provider_scope.h"
#include "state/repository/task_repository_provider.h"
#include "theme/app_colors.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <utility>

namespace tavrin::widgets::views {

QString flatButtonStyle(quint32 ink)
{
    return QStringLiteral(
               "QPushButton { color: %1; background: transparent; border: none; border-radius: 8px; padding: 6px 12px; }")
        .arg(theme::color(ink).name(QColor::HexArgb));
}

QPointF RowButtons::center(int row, Part button, double width) const
{
    // The inner centre lies one diameter and 10 px further left. With a radius of 14 and a width
    // of 300 the centres are 286 and 248, so the edges at 272 and 262 leave the 10 px between
    // them.
    const double x = button == outer ? width - radius : width - 3 * radius - 10;
    return QPointF(x, row * rowHeight + rowHeight / 2);
}

RowButtons::Hit RowButtons::hit(QPointF at, qsizetype rows, double width) const
{
    // Rejecting a negative y matters because the cast below truncates towards 0 and would report
    // row 0; the rowHeight test guards the division. With rows of 40 px, y = 95 is row 2.
    if (at.y() < 0 || rowHeight <= 0 || at.y() >= double(rows) * rowHeight)
        return {};
    const int index = int(at.y() / rowHeight);
    for (const Part button : {outer, inner})
        if (QLineF(at, center(index, button, width)).length() <= radius)
            return {index, button};
    return {index, body};
}

void paintIcon(QPainter& p, LineIcon icon, QPointF at, double size, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The line grows with the icon but keeps at least 1.2 px: size 16 gives 1.6, size 10 gives
    // 1.2.
    p.setPen(QPen(color, std::max(1.2, size / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double h = size / 2;
    const double x = at.x();
    const double y = at.y();
    switch (icon) {
    case LineIcon::close:
        p.drawLine(QPointF(x - h * 0.6, y - h * 0.6), QPointF(x + h * 0.6, y + h * 0.6));
        p.drawLine(QPointF(x + h * 0.6, y - h * 0.6), QPointF(x - h * 0.6, y + h * 0.6));
        break;
    case LineIcon::filter: {
        QPainterPath funnel;
        funnel.moveTo(x - h * 0.85, y - h * 0.7);
        funnel.lineTo(x + h * 0.85, y - h * 0.7);
        funnel.lineTo(x + h * 0.15, y + h * 0.05);
        funnel.lineTo(x + h * 0.15, y + h * 0.75);
        funnel.lineTo(x - h * 0.15, y + h * 0.55);
        funnel.lineTo(x - h * 0.15, y + h * 0.05);
        funnel.closeSubpath();
        p.drawPath(funnel);
        break;
    }
    case LineIcon::bookmark: {
        QPainterPath mark;
        mark.moveTo(x - h * 0.55, y - h * 0.8);
        mark.lineTo(x + h * 0.55, y - h * 0.8);
        mark.lineTo(x + h * 0.55, y + h * 0.8);
        mark.lineTo(x, y + h * 0.4);
        mark.lineTo(x - h * 0.55, y + h * 0.8);
        mark.closeSubpath();
        p.drawPath(mark);
        break;
    }
    case LineIcon::camera:
        p.drawRoundedRect(QRectF(x - h * 0.85, y - h * 0.45, h * 1.7, h * 1.2), 2, 2);
        p.drawEllipse(QPointF(x, y + h * 0.15), h * 0.35, h * 0.35);
        p.drawLine(QPointF(x - h * 0.3, y - h * 0.45), QPointF(x - h * 0.15, y - h * 0.7));
        p.drawLine(QPointF(x - h * 0.15, y - h * 0.7), QPointF(x + h * 0.3, y - h * 0.7));
        break;
    case LineIcon::trash:
    case LineIcon::deleteForever:
        p.drawLine(QPointF(x - h * 0.8, y - h * 0.55), QPointF(x + h * 0.8, y - h * 0.55));
        p.drawLine(QPointF(x - h * 0.25, y - h * 0.8), QPointF(x + h * 0.25, y - h * 0.8));
        p.drawRoundedRect(QRectF(x - h * 0.6, y - h * 0.55, h * 1.2, h * 1.4), 1.5, 1.5);
        if (icon == LineIcon::deleteForever) {
            p.drawLine(QPointF(x - h * 0.25, y - h * 0.1), QPointF(x + h * 0.25, y + h * 0.4));
            p.drawLine(QPointF(x + h * 0.25, y - h * 0.1), QPointF(x - h * 0.25, y + h * 0.4));
        }
        break;
    case LineIcon::restore: {
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc starts at 100 degrees and spans 290, so it ends at 30 and leaves a gap of 70 degrees
        // at the upper right; the arrow head sits at its start.
        p.drawArc(QRectF(x - h * 0.75, y - h * 0.75, h * 1.5, h * 1.5), 100 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(x - h * 0.95, y - h * 0.55);
        head.lineTo(x - h * 0.2, y - h * 0.85);
        head.lineTo(x - h * 0.55, y - h * 0.1);
        p.drawPath(head);
        break;
    }
    }
    p.restore();
}

void DialogAnswer::await_suspend(std::coroutine_handle<> handle)
{
    // A dialog that finishes is usually destroyed later, so both signals can arrive, and resuming
    // a coroutine twice is undefined. The flag is shared because each connection holds its own
    // copy of the lambda.
    auto resumed = std::make_shared<bool>(false);
    const auto resume = [handle, resumed] {
        if (std::exchange(*resumed, true))
            return;
        handle.resume();
    };
    auto result = m_result;
    // The answer has to be stored before resuming, since await_resume() reads it at once. The
    // handlers hold the shared result and not this object, which may go away with the coroutine.
    QObject::connect(m_dialog, &QDialog::finished, m_dialog, [result, resume](int answer) {
        *result = answer;
        resume();
    });
    // Here the result keeps its initial Rejected. The dialog is already being torn down at this
    // point, so the resumed code must not use it.
    QObject::connect(m_dialog, &QObject::destroyed, [resume] { resume(); });
}

QLabel* DialogFrame::makeHeading(const QString& text)
{
    auto* heading = new QLabel(text, this);
    // Without this QLabel would guess the format and could render a title containing tags as rich
    // text.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(m_look.font(16, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(theme::color(m_look.colors.text).name()));
    return heading;
}

QString DialogFrame::fieldStyle() const
{
    const auto& c = m_look.colors;
    return QStringLiteral(
               "QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 8px; color: %3; }")
        .arg(theme::color(c.surface).name(), theme::color(c.border).name(), theme::color(c.text).name());
}

// The container is borrowed and has to outlive the dialog. Colours are read and not watched, so an
// open dialog keeps those it started with.
DialogFrame::DialogFrame(QWidget* parent, double radius)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_container(&ProviderScope::of(parent).container()),
      m_radius(radius)
{
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    m_look.colors = m_container->read(theme::appColorsProvider);
    m_look.scale = theme::textScaleOf(parent);
    setPalette(theme::paletteOf(m_look.colors));
}

std::shared_ptr<state::TaskRepository> DialogFrame::repository() const
{
    return m_container->read(state::taskRepositoryProvider);
}

void DialogFrame::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Without a compositing manager the window's transparent corners show
    // black: the window itself is cut to the rounded shape.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void DialogFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::color(m_look.colors.border), 1));
    p.setBrush(theme::color(m_look.colors.surfaceRaised));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace tavrin::widgets::views
