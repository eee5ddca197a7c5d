#include "screens/home_screen.h"

#include "platform/base/debug_log.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "theme/ui_metrics.h"
#include "widgets/account/sign_in_gate.h"
#include "widgets/atmosphere/window_watch.h"
#include "widgets/common/named_views.h"
#include "widgets/common/resize_divider.h"
#include "widgets/notices/alert_overlay.h"
#include "widgets/common/sheets.h"
#include "widgets/common/shortcuts.h"
#include "widgets/common/top_pane_height.h"
#include "widgets/common/tour_anchor.h"
#include "widgets/hero/hero_panel.h"
#include "widgets/idle_clock/idle_clock_watcher.h"
#include "widgets/theme/themed_surfaces.h"
#include "widgets/top_bar/top_bar.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>

#include <cmath>

namespace tavrin::screens {

using state::ActiveSurface;
using widgets::TopPaneHeightNotifier;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

QRegion roundedRegion(const QSize& size, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// The tiles of `image` (its pixel ratio aside) within `area` that hold a pixel
// not fully transparent.
QRegion inkedTiles(const QImage& image, const QRegion& area, int tile)
{
    const qreal dpr = image.devicePixelRatio();
    QRegion inked;
    for (const QRect& r : area)
        for (int ty = r.top(); ty <= r.bottom(); ty += tile)
            for (int tx = r.left(); tx <= r.right(); tx += tile) {
                const QRect t = QRect(tx, ty, tile, tile) & r;
                const QRect px = QRect(QPoint(int(std::floor(t.left() * dpr)), int(std::floor(t.top() * dpr))),
                                       QPoint(int(std::ceil((t.right() + 1) * dpr)) - 1, int(std::ceil((t.bottom() + 1) * dpr)) - 1)) &
                                 image.rect();
                bool any = false;
                for (int y = px.top(); y <= px.bottom() && !any; ++y) {
                    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                    for (int x = px.left(); x <= px.right() && !any; ++x)
                        any = qAlpha(row[x]) != 0;
                }
                if (any)
                    inked += t;
            }
    return inked;
}

class OutlineOverlay : public QWidget {
    Q_OBJECT

public:
    explicit OutlineOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    theme::TavrixColors colors = theme::TavrixColors::dark();

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Only the rim holds anything: what moves inside the pane (the
        // dashboard's backdrop) repaints the outline with it thirty times a
        // second, so the outline is drawn once per size and copied along
        // the rim where it is dirty.
        constexpr int kRim = 22; // beyond the corner radius and the pen
        const qreal dpr = devicePixelRatioF();
        const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
        const bool light = colors.brightness == theme::Brightness::light;
        if (m_drawn.size() != pixels || m_drawnColors != colors.border || m_drawnLight != light) {
            m_drawn = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_drawn.setDevicePixelRatio(dpr);
            m_drawn.fill(Qt::transparent);
            QPainter ip(&m_drawn);
            widgets::paintPaneOutline(ip, rect(), colors);
            ip.end();
            m_drawnColors = colors.border;
            m_drawnLight = light;
            // Of the rim, only the little its line crosses: the rest is clear.
            const QRegion rim = QRegion(rect()) - QRegion(rect().adjusted(kRim, kRim, -kRim, -kRim));
            m_inked = inkedTiles(m_drawn, rim, 4);
        }
        const QRegion dirty = event->region() & m_inked;
        if (dirty.isEmpty())
            return;
        // A band at a time, each straight from its own pixels: a clip of
        // several rectangles would split the copy over the raster pool's
        // threads, and a clip set for each band costs more than its copy.
        QPainter p(this);
        for (const QRect& r : dirty)
            for (int y = r.top(); y <= r.bottom(); y += widgets::kRowsInOnePiece) {
                const QRect band(r.left(), y, r.width(), std::min(widgets::kRowsInOnePiece, r.bottom() + 1 - y));
                p.drawImage(QRectF(band), m_drawn,
                            QRectF(band.x() * dpr, band.y() * dpr, band.width() * dpr, band.height() * dpr));
            }
    }

private:
    QImage m_drawn; // the outline at the widget's size
    QRegion m_inked; // the tiles of it the line crosses
    quint32 m_drawnColors = 0;
    bool m_drawnLight = false;
};

} // namespace

// ---- panes ----

PaneFrame::PaneFrame(double radius, bool outlined, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    if (outlined)
        m_outline = new OutlineOverlay(this);
}

void PaneFrame::setContent(QWidget* content)
{
    // The old view leaves the screen now: until its deletion comes round it
    // would still be drawn, with nothing of it answering.
    if (m_content && m_content != content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        content->show();
    }
    place();
}

void PaneFrame::setColors(const theme::TavrixColors& colors)
{
    if (auto* outline = static_cast<OutlineOverlay*>(m_outline)) {
        outline->colors = colors;
        outline->update();
    }
}

void PaneFrame::addOverlay(QWidget* overlay)
{
    overlay->setParent(this);
    m_overlays.append(overlay);
    place();
}

void PaneFrame::resizeEvent(QResizeEvent*)
{
    place();
}

void PaneFrame::place()
{
    const QRect r = rect();
    if (m_content) {
        m_content->setGeometry(r);
        if (!r.isEmpty())
            m_content->setMask(roundedRegion(r.size(), m_radius));
    }
    for (const auto& overlay : std::as_const(m_overlays))
        if (overlay) {
            overlay->setGeometry(r);
            overlay->raise();
        }
    if (m_outline) {
        m_outline->setGeometry(r);
        m_outline->raise();
    }
}

// ---- empty-state hint ----

EmptyStateHint::EmptyStateHint(QWidget* parent) : QWidget(parent), m_colors(theme::TavrixColors::dark())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EmptyStateHint::setColors(const theme::TavrixColors& colors)
{
    m_colors = colors;
    update();
}

void EmptyStateHint::paintEvent(QPaintEvent* event)
{
    const theme::TextScale scale = theme::textScaleOf(this);
    const int ruler = theme::metricsOf(this).rulerHeight;
    // It lies over the timeline, repainted with whatever moves behind it:
    // its text is laid out again only when what it shows changes.
    const auto shows = std::make_tuple(theme::AppTheme::bodyFont(scale.px(15)).key(), scale.px(12), ruler, m_colors.textFaint);
    if (shows != m_shows || size() != m_inkSize) {
        m_shows = shows;
        m_inkSize = size();
        m_ink = rect();
        m_kept.forget();
    }
    // Only where it draws: the rest of the pane is clear.
    const QRegion part = event->region() & m_ink;
    if (part.isEmpty())
        return;
    m_kept.paintWhole(*this, part, [&](QPainter& p) { m_ink = draw(p, scale, ruler); });
}

QRect EmptyStateHint::draw(QPainter& p, const theme::TextScale& scale, int ruler) const
{
    QFont title = theme::AppTheme::bodyFont(scale.px(15));
    title.setWeight(QFont::Medium);
    const QFont detail = theme::AppTheme::bodyFont(scale.px(12));
    const QFontMetricsF tm(title), dm(detail);
    const double icon = 28;
    const double total = icon + 10 + tm.height() + 4 + dm.height();
    const double wide = std::max(tm.horizontalAdvance(s("Create your first block")),
                                 dm.horizontalAdvance(s("Drag anywhere on the timeline")));
    // Centred in the pane, scaled down to fit under the timeline's ruler,
    // which a small pane (the settings open above) squeezes against it.
    const double top = std::min<double>(ruler + 2, height());
    const double fit = std::min({1.0, (height() - top) / total, width() / std::max(wide, icon)});
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, std::max(height() / 2.0, top + total * fit / 2));
    p.scale(fit, fit);
    p.translate(0, -total / 2);
    // The gesture mark: a pointer sweeping a short arc.
    p.setPen(QPen(theme::withOpacity(m_colors.textFaint, 0.5), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(-icon / 2, 4, icon, icon - 8), 30 * 16, 120 * 16);
    p.setBrush(theme::withOpacity(m_colors.textFaint, 0.5));
    p.drawEllipse(QPointF(0, icon * 0.62), 4, 4);
    double y = icon + 10;
    p.setFont(title);
    p.setPen(QColor::fromRgba(m_colors.textFaint));
    p.drawText(QRectF(-wide, y, 2 * wide, tm.height()), Qt::AlignHCenter | Qt::AlignTop, s("Create your first block"));
    y += tm.height() + 4;
    p.setFont(detail);
    p.setPen(theme::withOpacity(m_colors.textFaint, 0.7));
    p.drawText(QRectF(-wide, y, 2 * wide, dm.height()), Qt::AlignHCenter | Qt::AlignTop,
               s("Drag anywhere on the timeline"));
    // All of it, with a pixel or two of antialiasing.
    return p.transform().mapRect(QRectF(-wide, 0, 2 * wide, total)).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
}

// ---- home screen ----

HomeScreen::HomeScreen(QWidget* parent) : ConsumerWidget(parent), m_colors(theme::TavrixColors::dark())
{
    setObjectName(s("HomeScreen"));
    setAutoFillBackground(true);
    // The theme pack's backdrop wash fills the screen under everything else.
    m_wash = new widgets::AppBackdropWash(this);
    m_interactive = new QWidget(this);
    m_interactive->setObjectName(s("InteractiveLayer"));
    // It holds the keys when nothing else does; a press on the screen
    // leaves the focus in the field that has it.
    m_interactive->setFocusPolicy(Qt::TabFocus);
    m_topBar = new widgets::TopBar(m_interactive);
    m_top = new PaneFrame(18, true, m_interactive);
    m_divider = new widgets::ResizeDivider([this](double dy) { onDrag(dy); }, [this] { onDoubleTap(); }, m_interactive);
    m_toolbar = widgets::makeView(s("TimelineToolbar"), {}, m_interactive);
    m_bottom = new PaneFrame(18, true, m_interactive);
    new widgets::TourAnchor(state::TourTarget::widgets, m_top);
    new widgets::TourAnchor(state::TourTarget::toolbar, m_toolbar);
    // The lower pane, where the timeline canvas sits.
    new widgets::TourAnchor(state::TourTarget::timeline, m_bottom);
    m_hint = new EmptyStateHint(m_bottom);
    m_hint->hide();
    m_bottom->addOverlay(m_hint);
    // Over the top bar and both panes; it takes only the corner its cards fill.
    m_alerts = new widgets::AlertOverlay(this);
    // Last, over everything: it shows only while sign-in is asked for.
    m_gateHost = new widgets::account::SignInGateHost(this);
    qApp->installEventFilter(this);
    // It hears the keys before the shortcuts' filter: a pinned clock's Escape goes no further.
    new widgets::IdleClockWatcher(container(), this);
}

HomeScreen::~HomeScreen()
{
    qApp->removeEventFilter(this);
}

void HomeScreen::listenOnce()
{
    if (m_listening)
        return;
    m_listening = true;
    // A selected task that no longer exists leaves the selection.
    listen(state::existingBlockIdsProvider, [this](const AsyncValue<state::TaskIdSet>& ids) {
        if (!ids.hasValue())
            return;
        QStringList gone;
        for (const QString& id : container().read(state::selectionProvider).ids)
            if (!ids.value().contains(id))
                gone.append(id);
        if (!gone.isEmpty())
            container().read(state::selectionProvider.notifier()).removeIfPresent(gone);
    });
    listen(state::selectionProvider, [this](const state::SelectionState& selection) {
        if (selection.hasSelection() && container().read(state::openCanvasProvider))
            container().read(state::openCanvasProvider.notifier()).set(std::nullopt);
        container().read(state::bottomInspectorProvider.notifier()).set(std::nullopt);
    });
}

void HomeScreen::rebuild()
{
    if (!m_listening)
        m_interactive->setFocus(); // takes the keys at once
    listenOnce();
    m_colors = watch(theme::appColorsProvider);
    m_surface = watch(state::activeSurfaceProvider);
    m_gateUp = watch(state::signInGateUpProvider);
    (void)watch(widgets::topPaneHeightProvider);
    const state::SelectionState selection = watch(state::selectionProvider);
    const auto canvas = watch(state::openCanvasProvider);
    const auto game = watch(state::activeGameProvider);
    const auto docked = watch(state::bottomInspectorProvider);
    const state::WorkspaceView view = watch(state::workspaceViewProvider);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme::color(m_colors.background));
    setPalette(pal);
    m_interactive->setEnabled(!m_gateUp);
    m_top->setColors(m_colors);
    m_bottom->setColors(m_colors);
    m_divider->setColors(m_colors);
    m_hint->setColors(m_colors);

    // Upper pane.
    widgets::ViewArgs top;
    QString topName;
    switch (m_surface) {
    case ActiveSurface::settings: topName = s("SettingsPanel"); top.key = s("settings"); break;
    case ActiveSurface::canvas:
        topName = s("CanvasPane");
        top.taskId = canvas ? canvas->taskId : QString();
        top.page = canvas ? canvas->page : 1;
        top.key = s("canvas-pane-") + top.taskId + s("-") + QString::number(top.page);
        break;
    case ActiveSurface::inspector:
        topName = s("InspectorPanel");
        top.taskId = selection.ids.value(0);
        top.key = top.taskId;
        break;
    case ActiveSurface::multiSelect:
        topName = s("MultiSelectToolbar");
        top.ids = selection.ids;
        top.key = s("multi-select:") + selection.ids.join(u',');
        break;
    case ActiveSurface::board: topName = s("MoodboardPane"); top.key = s("board"); break;
    case ActiveSurface::hero:
    case ActiveSurface::bottomInspector:
    case ActiveSurface::game:
        topName = s("HeroPanel");
        top.key = s("hero");
        top.height = paneAreaHeight();
        break;
    }
    if (topName != m_topName || top.key != m_topKey) {
        m_topName = topName;
        m_topKey = top.key;
        m_top->setContent(widgets::makeView(topName, top, m_top));
    }

    // Lower pane.
    widgets::ViewArgs bottom;
    QString bottomName;
    bool timeline = false;
    if (game) {
        bottomName = s("GameCanvas");
        bottom.key = s("game-") + state::toName(*game);
    } else if (!docked) {
        static const char* const names[] = {"TimelineCanvas", "BoardView", "TaskTableView", "MonthView", "GalleryView"};
        bottomName = s(names[int(view)]);
        bottom.key = bottomName;
        timeline = view == state::WorkspaceView::timeline;
    } else {
        bottomName = s("InspectorPanel");
        bottom.taskId = *docked;
        bottom.key = s("bottom-inspector-") + *docked;
    }
    if (bottomName != m_bottomName || bottom.key != m_bottomKey) {
        m_bottomName = bottomName;
        m_bottomKey = bottom.key;
        m_bottom->setContent(widgets::makeView(bottomName, bottom, m_bottom));
    }
    bool showHint = false;
    if (timeline) {
        const AsyncValue<bool> any = watch(state::hasAnyBlocksProvider);
        // Not shown while it is not yet known whether any task exists.
        showHint = any.hasValue() && !any.value();
    }
    m_hint->setVisible(showHint);
    layoutPanes();
    update();
}

double HomeScreen::paneAreaHeight() const
{
    return std::max(0, height() - theme::metricsOf(this).topBarHeight);
}

void HomeScreen::layoutPanes()
{
    const theme::UiMetrics& m = theme::metricsOf(this);
    const int W = width();
    const int barHeight = m.topBarHeight;
    const double H = paneAreaHeight();
    const int g = W >= 700 ? 12 : 6;
    m_wash->setGeometry(rect());
    m_interactive->setGeometry(rect());
    m_topBar->setGeometry(0, 0, W, barHeight);

    double h = TopPaneHeightNotifier::clampFor(&m, read(widgets::topPaneHeightProvider), H);
    if (m_surface == ActiveSurface::settings)
        h = std::max(h, 0.84 * H);
    const int topHeight = int(std::lround(h));
    int y = barHeight + 6;
    m_top->setGeometry(g, y, std::max(0, W - 2 * g), topHeight);
    // The dashboard is made once per key; its height follows the window.
    if (auto* panel = qobject_cast<widgets::HeroPanel*>(m_top->content()))
        panel->setContentHeight(H);
    y += topHeight + 4;
    const int dividerHeight = m.compact ? m.hitTarget : 28;
    m_divider->setGeometry(0, y, W, dividerHeight);
    y += dividerHeight;
    m_toolbar->setGeometry(g, y, std::max(0, W - 2 * g), m.toolbarHeight);
    y += m.toolbarHeight + 8;
    m_bottom->setGeometry(g, y, std::max(0, W - 2 * g), std::max(0, height() - 10 - y));
    m_alerts->place();
    m_gateHost->setGeometry(rect());
    m_gateHost->raise();

    // Once the frame is drawn, the stored height follows the window.
    if (!m_fitQueued) {
        m_fitQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_fitQueued = false;
            container().read(widgets::topPaneHeightProvider.notifier()).fitTo(&theme::metricsOf(this), paneAreaHeight());
        });
    }
}

QRect HomeScreen::topPaneRect() const { return m_top->geometry(); }
QRect HomeScreen::bottomPaneRect() const { return m_bottom->geometry(); }
QRect HomeScreen::dividerRect() const { return m_divider->geometry(); }
bool HomeScreen::emptyHintShown() const { return !m_hint->isHidden(); }

void HomeScreen::onDrag(double dy)
{
    container().read(widgets::topPaneHeightProvider.notifier()).dragBy(&theme::metricsOf(this), dy, paneAreaHeight());
}

void HomeScreen::onDoubleTap()
{
    container().read(widgets::topPaneHeightProvider.notifier()).snapToHalf(paneAreaHeight(), &theme::metricsOf(this));
}

void HomeScreen::resizeEvent(QResizeEvent*)
{
    layoutPanes();
}

void HomeScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), theme::color(m_colors.background));
}

bool HomeScreen::handleKey(const QKeyEvent& event, QWidget* focus)
{
    if (m_gateUp)
        return false;
    if (event.key() == Qt::Key_F1 && !(event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))) {
        widgets::showSheet(widgets::Sheet::shortcutSheet, this);
        return true;
    }
    for (const widgets::ShortcutEntry& row : widgets::kShortcuts())
        if (row.accepts(event, focus)) {
            row.run(this);
            return true;
        }
    return false;
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != window() || !isVisible())
        return false;
    // Seen once, at the widget that has the focus (the event may travel up
    // to its parents after that); key events go to the focus, so without
    // one the receiver stands for it.
    QWidget* focus = QApplication::focusWidget();
    if (focus && target != focus)
        return false;
    try {
        return handleKey(*static_cast<QKeyEvent*>(event), focus ? focus : target);
    } catch (...) {
        debugLine(s("running a shortcut"), std::current_exception());
        return true;
    }
}

} // namespace tavrin::screens

#include "home_screen.moc"
