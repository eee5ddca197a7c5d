/*
 * Draws and drives the lane gutter: a header cell with a collapse chevron, and a body that stacks
 * one tile per lane above a row for adding lanes. The header and the body share no pointers; both
 * watch the same collapsed state, which a chevron click flips through its notifier. The body gets
 * its bands and scroll offset from outside, and every change of bands, scroll, size or watched
 * state runs through sync, which matches the tiles to the bands. Both clickable parts arm on a
 * left press and act only if the release lands on them too.
 */
#include "widgets/timeline/lane_gutter.h"

#include "platform/base/async.h"
#include "state/online/cospaces.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/timeline_chrome_state.h"
#include "theme/app_colors.h"
#include "widgets/timeline/chrome_support.h"
#include "widgets/timeline/lane_header_tile.h"
#include "widgets/timeline/timeline_painters.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>
#include <tuple>
#include <utility>

namespace tavrin::widgets {

namespace {

constexpr double kChevronIcon = 15;

// A chevron 15 px tall pointing left or right, centred on c.
void paintChevron(QPainter& p, QPointF c, bool left, quint32 ink)
{
    // The offsets are 2.7 and 4.5, so the line itself spans 5.4 by 9 px around c.
    const double dx = kChevronIcon * 0.18, dy = kChevronIcon * 0.3;
    // Mirrors x: with s = 1 the outer points lie right of c and the tip left of it.
    const double s = left ? 1 : -1;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::color(ink), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF pts[] = {c + QPointF(s * dx, -dy), c + QPointF(-s * dx, 0), c + QPointF(s * dx, dy)};
    p.drawPolyline(pts, 3);
    p.restore();
}

} // namespace

// ---- header cell ----

TrackGutterHeader::TrackGutterHeader(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("TrackGutterHeader"));
}

void TrackGutterHeader::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    m_collapsed = watch(state::trackGutterCollapsedProvider);
    update();
}

QPointF TrackGutterHeader::chevronCenter() const
{
    // When collapsed there is no label to make room for, so the chevron takes the middle of the
    // cell.
    if (m_collapsed)
        return QRectF(rect()).center();
    // Keeps the tap circle 6 px off the right edge: in a cell 160 px wide the centre is at x 142
    // and the circle ends at 154.
    return QPointF(width() - 6 - kChevronRadius, height() / 2.0);
}

QString TrackGutterHeader::chevronToolTip() const
{
    return m_collapsed ? QStringLiteral("Show lane names") : QStringLiteral("Collapse lane names");
}

bool TrackGutterHeader::onChevron(const QPointF& at) const
{
    // A round target, edge included; press, release and tooltip all use this test, so they agree
    // on where the chevron is.
    const QPointF d = at - chevronCenter();
    return std::hypot(d.x(), d.y()) <= kChevronRadius;
}

void TrackGutterHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), theme::withOpacity(m_colors.surface, 0.75));
    const QPointF c = chevronCenter();
    if (!m_collapsed) {
        QFont font = laneNameFont();
        // The label ends 4 px before the tap circle: at a width of 160 it runs from 10 to 126. In
        // a very narrow cell right falls below left, hence the clamp to zero when eliding.
        const double left = 10, right = c.x() - kChevronRadius - 4;
        const QFontMetricsF fm(font);
        p.setFont(font);
        p.setPen(theme::color(m_colors.textFaint));
        const QString label = fm.elidedText(QStringLiteral("Timeline"), Qt::ElideRight, std::max(0.0, right - left));
        // drawText takes a baseline, so this goes from the middle up half a line and down by the
        // ascent.
        p.drawText(QPointF(left, height() / 2.0 - fm.height() / 2 + fm.ascent()), label);
    }
    if (m_pressed) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(m_colors.textFaint, 0.18));
        p.drawEllipse(c, kChevronRadius, kChevronRadius);
    }
    paintChevron(p, c, !m_collapsed, m_colors.textFaint);
}

void TrackGutterHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onChevron(event->position())) {
        m_pressed = true;
        update();
    }
    // Accepted even off the chevron, so a press on the header doesn't travel on to the parent
    // widget.
    event->accept();
}

void TrackGutterHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // m_pressed is set only by a left press on the chevron, so a release that began elsewhere does
    // nothing.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    // Sliding off before letting go cancels the click. m_collapsed isn't changed here; it follows
    // when rebuild reads the provider again.
    if (onChevron(event->position()))
        container().read(state::trackGutterCollapsedProvider.notifier()).set(!m_collapsed);
}

bool TrackGutterHeader::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Only the chevron has a tooltip; elsewhere in the cell one still showing is taken down.
        if (onChevron(help->pos()))
            QToolTip::showText(help->globalPos(), chevronToolTip(), this);
        else
            QToolTip::hideText();
        // Marks the event as handled, so the base class doesn't process it as well.
        return true;
    }
    return ConsumerWidget::event(event);
}

// ---- "Add lane" ----

AddTrackButton::AddTrackButton(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("AddTrackButton"));
    setCursor(Qt::PointingHandCursor);
}

void AddTrackButton::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    update();
}

void AddTrackButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_pressed)
        p.fillRect(rect(), theme::withOpacity(m_colors.textFaint, 0.12));
    // The plus sits in a 14 px box after a 10 px inset, with arms of about 4.5 px each way from
    // its centre at x 17.
    const double inset = 10, icon = 14, cy = height() / 2.0;
    const QPointF c(inset + icon / 2, cy);
    p.setPen(QPen(theme::color(m_colors.textFaint), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c - QPointF(icon * 0.32, 0), c + QPointF(icon * 0.32, 0));
    p.drawLine(c - QPointF(0, icon * 0.32), c + QPointF(0, icon * 0.32));
    const QFont font = timelineFont(12, 400);
    const QFontMetricsF fm(font);
    // The text starts at 28; in a row 160 px wide it has 122 px before the right inset, and a row
    // too narrow for it gets zero instead of a negative width.
    const double left = inset + icon + 4;
    p.setFont(font);
    p.drawText(QPointF(left, cy - fm.height() / 2 + fm.ascent()),
               fm.elidedText(QStringLiteral("Add lane"), Qt::ElideRight, std::max(0.0, width() - inset - left)));
}

void AddTrackButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    event->accept();
}

void AddTrackButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    update();
    // Letting go outside the row clears the pressed look without adding a lane.
    if (rect().contains(event->position().toPoint())) {
        const std::shared_ptr<state::TaskRepository> repo = container().read(state::taskRepositoryProvider);
        // The repository goes in as a parameter, not a capture: a coroutine copies its parameters
        // into its frame, while captures would die with this temporary lambda. The shared pointer
        // thus keeps the repository alive until the add has finished.
        fireAndLog(QStringLiteral("adding a lane"), [](std::shared_ptr<state::TaskRepository> r) -> Task<void> {
            co_await r->addNextTrack();
        }(repo));
    }
}

// ---- body ----

TrackHeaderGutter::TrackHeaderGutter(QWidget* parent) : ConsumerWidget(parent)
{
    setObjectName(QStringLiteral("TrackHeaderGutter"));
    m_add = new AddTrackButton(this);
    // Stays hidden until sync knows whether the gutter is open and not shared.
    m_add->hide();
}

QList<TrackHeaderTile*> TrackHeaderGutter::tiles() const
{
    QList<TrackHeaderTile*> list;
    // Walks the bands because the hash has no useful order; the result runs in band order and is
    // empty while collapsed, when no tiles are kept.
    for (const TrackBand& band : m_bands.bands) {
        if (TrackHeaderTile* t = m_tiles.value(band.lane.id))
            list.append(t);
    }
    return list;
}

void TrackHeaderGutter::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    m_collapsed = watch(state::trackGutterCollapsedProvider);
    m_shared = watch(state::inClanModeProvider);
    // Must follow the watches, since it reads the collapsed and shared flags they have just
    // stored.
    sync();
    update();
}

void TrackHeaderGutter::setBands(const TrackBands& bands)
{
    // Laid out afresh each time: the canvas may have resized this body
    // without a resize event (it is not shown yet).
    m_bands = bands;
    sync();
}

void TrackHeaderGutter::setScroll(double offset)
{
    // Scrolling moves the child widgets themselves, so the tiles need new geometry and not just a
    // repaint.
    m_scroll = offset;
    sync();
}

void TrackHeaderGutter::resizeEvent(QResizeEvent* event)
{
    ConsumerWidget::resizeEvent(event);
    sync();
}

void TrackHeaderGutter::sync()
{
    // Tiles are kept by lane, so a reorder keeps their typing.
    QHash<QString, TrackHeaderTile*> kept;
    // Collapsing keeps nothing, so every tile is left in m_tiles and removed below.
    if (!m_collapsed) {
        for (const TrackBand& band : m_bands.bands) {
            // Taking the tile out of m_tiles means that whatever remains after the loop belongs to
            // no current lane.
            TrackHeaderTile* t = m_tiles.take(band.lane.id);
            if (!t) {
                t = new TrackHeaderTile(band.lane.id, band.lane.name, this);
                // A child created after its parent is already visible stays hidden until shown
                // explicitly.
                t->show();
            }
            // A reused tile may still carry the old name if the lane was renamed.
            t->setName(band.lane.name);
            // Bands are in unscrolled coordinates: a top of 120 with a scroll of 50 puts the tile
            // at y 70, and one scrolled out above gets a negative y.
            t->setGeometry(0, int(std::round(band.top - m_scroll)), width(), int(std::round(band.height)));
            kept.insert(band.lane.id, t);
        }
    }
    for (TrackHeaderTile* gone : std::as_const(m_tiles)) {
        // Hidden at once because deleteLater waits for the event loop, which also lets a tile
        // finish an event it is still handling.
        gone->hide();
        gone->deleteLater();
    }
    m_tiles = std::move(kept);
    const bool addShown = !m_collapsed && !m_shared;
    m_add->setVisible(addShown);
    // The row sits directly below the last band and scrolls with the lanes: a total height of 300
    // scrolled by 50 puts it at y 250.
    if (addShown)
        m_add->setGeometry(0, int(std::round(m_bands.totalHeight - m_scroll)), width(), int(kAddLaneRowHeight));
}

void TrackHeaderGutter::paintEvent(QPaintEvent*)
{
    // Collapsed, the body paints no background of its own, whereas the header cell still fills its
    // own.
    if (m_collapsed)
        return;
    QPainter p(this);
    p.fillRect(rect(), theme::withOpacity(m_colors.surface, 0.75));
}

} // namespace tavrin::widgets
