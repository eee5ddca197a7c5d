/*
 * Shows a slot's briefs one at a time in a panel, and sets two such panels side by side. A timer
 * advances a counter, pull() maps it onto the current list, and a change in the shown text starts
 * a slide that paintContent() blends from m_previous to the new brief. Heights flow outward: a
 * panel asks for a refit when its natural height is not the one it has, and the pair then places
 * both panels at a common height.
 */
#include "widgets/hero/day_brief_panel.h"

#include "state/read_models/day_brief_providers.h"
#include "state/workspace/workspace_state.h"
#include "theme/app_colors.h"
#include "widgets/hero/stat_pill.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tavrin::widgets {

using models::DayBrief;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kPadX = 12, kPadY = 9;
constexpr double kLabelHeight = 11;
constexpr double kMainHeight = 15 * 1.15;
constexpr double kDetailHeight = 11 * 1.25;
constexpr double kDot = 3.5;

QFont labelFont()
{
    QFont f = pill_font::body(8.5, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    return f;
}

} // namespace

DayBriefPanel::DayBriefPanel(models::BriefSlot slot, QWidget* parent) : HeroPaintedTile(parent), m_slot(slot)
{
    setObjectName(QStringLiteral("DayBriefPanel"));
    m_timer = new QTimer(this);
    m_timer->setInterval(kPeriodMs);
    connect(m_timer, &QTimer::timeout, this, [this] { advance(); });
    m_timer->start();
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setEasingCurve(QEasingCurve::Linear);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this] { redraw(); });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        m_previous.reset();
        redraw();
    });
}

quint32 DayBriefPanel::accentOf(const QString& label)
{
    // Labels are compared exactly, case included; one not listed gets the last value.
    if (label == s("OVERDUE"))
        return 0xFFEF6B7E;
    if (label == s("NOW"))
        return 0xFF8BE28B;
    if (label == s("BIG ONE TODAY"))
        return 0xFFF5C069;
    if (label == s("UP NEXT"))
        return 0xFF9BC4FF;
    if (label == s("FREE"))
        return 0xFF9BE8DE;
    return 0xB3FFFFFF;
}

QString DayBriefPanel::identityOf(const DayBrief& brief)
{
    // The task id is left out, so a brief that differs in its task alone brings no slide. A
    // missing and an empty detail count as the same.
    return brief.label + u'|' + brief.text + u'|' + brief.detail.value_or(QString());
}

std::optional<DayBrief> DayBriefPanel::shown() const
{
    if (m_briefs.isEmpty())
        return std::nullopt;
    // In range because pull() works out m_index anew whenever it replaces the list.
    return m_briefs.at(m_index);
}

bool DayBriefPanel::animating() const { return m_slide->state() == QAbstractAnimation::Running; }

void DayBriefPanel::advance()
{
    ++m_counter;
    // Only a panel on show moves on; the counter still counts.
    if (isVisible())
        rebuildNow();
}

void DayBriefPanel::pull()
{
    // Taken before the list and index are replaced, as it becomes the card that fades out.
    const std::optional<DayBrief> before = shown();
    m_briefs = watch(state::dayBriefsProvider(m_slot));
    const int n = int(m_briefs.size());
    // Keeps the index within the list whatever the counter: with 3 briefs, 7 gives 1 and -1 would
    // give 2. An empty list is kept out, as it would divide by zero.
    m_index = n > 0 ? ((m_counter % n) + n) % n : 0;
    const std::optional<DayBrief> now = shown();
    const QString identity = now ? identityOf(*now) : QString();
    if (identity != m_identity) {
        // Something was shown before: the new text slides in over it.
        if (before && now && !m_identity.isEmpty()) {
            m_previous = before;
            // start() does nothing on a running animation, so a slide under way is stopped first
            // and begins again at 0.
            m_slide->stop();
            m_slide->start();
        } else {
            m_previous.reset();
            m_slide->stop();
        }
        m_identity = identity;
    }
    // The pair places the panels again when one's height changes.
    if (naturalHeight() != height())
        refitTile();
}

int DayBriefPanel::naturalHeight() const
{
    if (m_briefs.isEmpty())
        return 0;
    // One brief with a detail is enough to reserve its line, so the height stays put while the
    // briefs rotate: 50 px without any detail, 63 with one.
    const bool detail = std::any_of(m_briefs.cbegin(), m_briefs.cend(), [](const DayBrief& b) { return b.detail.has_value(); });
    return int(std::ceil(2 * kPadY + kLabelHeight + 3 + kMainHeight + (detail ? kDetailHeight : 0)));
}

QSize DayBriefPanel::sizeHint() const { return {kWidth, naturalHeight()}; }

void DayBriefPanel::layOut()
{
    const std::optional<DayBrief> brief = shown();
    if (!brief)
        return;
    // A brief without a task still gets a target, with an empty function.
    std::function<void()> select;
    if (brief->taskId) {
        const QString id = *brief->taskId;
        select = [this, id] { container().read(state::selectionProvider.notifier()).selectOnly(id); };
    }
    addHit(QStringLiteral("brief"), QRectF(rect()), {}, std::move(select));
}

void DayBriefPanel::paintCard(QPainter& p, const DayBrief& brief, double dy, double opacity, bool dots)
{
    const theme::TavrixColors& c = colors();
    const QColor accent = theme::color(accentOf(brief.label));
    p.save();
    p.setOpacity(opacity);
    p.translate(0, dy);
    const double w = width() - 2 * kPadX;
    double y = kPadY;
    double labelWidth = w;
    if (dots) {
        const int n = int(m_briefs.size());
        // Three dots take 3 * 3.5 + 2 * 3 = 16.5 px at the right, and the label gives up that and
        // 6 px more.
        const double row = n * kDot + (n - 1) * 3;
        labelWidth = std::max(0.0, w - row - 6);
        for (int i = 0; i < n; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(c.text, i == m_index ? 0.75 : 0.25));
            p.drawEllipse(QRectF(kPadX + w - row + i * (kDot + 3), y + (kLabelHeight - kDot) / 2, kDot, kDot));
        }
    }
    drawLine(p, QRectF(kPadX, y, labelWidth, kLabelHeight), brief.label, labelFont(), accent);
    y += kLabelHeight + 3;
    drawLine(p, QRectF(kPadX, y, w, kMainHeight), brief.text, pill_font::body(15, QFont::DemiBold), theme::color(c.text));
    y += kMainHeight;
    if (brief.detail)
        drawLine(p, QRectF(kPadX, y, w, kDetailHeight), *brief.detail, pill_font::body(11), theme::withOpacity(c.text, 0.62));
    p.restore();
}

void DayBriefPanel::paintContent(QPainter& p)
{
    const std::optional<DayBrief> brief = shown();
    if (!brief || height() <= 0)
        return;
    const theme::TavrixColors& c = colors();
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    // Set before the fills, so the background and the accent strip both follow the rounded
    // corners.
    p.setClipPath(clip);
    p.fillRect(box, theme::withOpacity(c.text, 0.10));
    p.fillRect(QRectF(0, 0, 2.5, box.height()), theme::color(accentOf(brief->label)));
    const bool dots = m_briefs.size() > 1;
    if (animating() && m_previous) {
        // At t = 0.4 the old card stands at 0.6 opacity, the new one at 0.4 and, in a 50 px box,
        // 7.5 px below its place.
        const double t = m_slide->currentValue().toDouble();
        paintCard(p, *m_previous, 0, 1 - t, dots);
        paintCard(p, *brief, (1 - t) * 0.25 * box.height(), t, dots);
    } else {
        paintCard(p, *brief, 0, 1, dots);
    }
}

// ---- the pair ----

NowNextTile::NowNextTile(QWidget* parent)
    : QWidget(parent), m_now(new DayBriefPanel(models::BriefSlot::now, this)),
      m_ahead(new DayBriefPanel(models::BriefSlot::ahead, this))
{
    setObjectName(QStringLiteral("NowNextTile"));
}

QSize NowNextTile::sizeHint() const
{
    return {2 * DayBriefPanel::kWidth + 10, std::max(m_now->naturalHeight(), m_ahead->naturalHeight())};
}

void NowNextTile::resizeEvent(QResizeEvent*)
{
    const int w = std::max(0, (width() - 10) / 2);
    const int h = std::max(m_now->naturalHeight(), m_ahead->naturalHeight());
    // A panel without briefs is folded to height 0, while one with briefs takes the common height.
    // At width 410 each is 200 wide and the second starts at 210.
    m_now->setGeometry(0, 0, w, m_now->naturalHeight() > 0 ? h : 0);
    m_ahead->setGeometry(width() - w, 0, w, m_ahead->naturalHeight() > 0 ? h : 0);
}

bool NowNextTile::event(QEvent* event)
{
    // A panel whose briefs changed asks for room again.
    if (event->type() == QEvent::LayoutRequest) {
        // The handler does not use its argument, so null will do. The pair's own size hint may
        // have changed as well, which updateGeometry() passes on to the layout around it.
        resizeEvent(nullptr);
        updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace tavrin::widgets
