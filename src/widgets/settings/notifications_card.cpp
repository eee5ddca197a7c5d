/*
 * Shows a check row that switches reminders, a wrapped explanation and a button that sends a test
 * notice. rebuild() copies colors and the stored setting into members and asks for a new layout;
 * layOut() then places the parts from top to bottom, paints them if it has a painter and registers
 * their tap areas. A tap writes to the repository and leaves m_on alone, which is set only from
 * the settings row in rebuild().
 */
#include "widgets/settings/notifications_card.h"

#include "state/repository/task_repository_provider.h"
#include "state/settings/app_stats_provider.h"
#include "state/workspace/notification_service.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "widgets/settings/card_parts.h"
#include "widgets/settings/settings_controls.h"
#include "widgets/settings/settings_panel.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin::widgets::settings {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

} // namespace

NotificationsToggle::NotificationsToggle(QWidget* parent) : ClockRows(parent)
{
    setObjectName(s("NotificationsToggle"));
}

void NotificationsToggle::rebuild()
{
    m_colors = watch(theme::appColorsProvider);
    const state::AppStatsValue stats = watch(state::appStatsProvider);
    const data::AppStat* row = state::appStatsRow(stats);
    // Without a settings row, reminders are shown as on.
    m_on = row ? row->notificationsEnabled : true;
    relayout();
}

// With a null painter this only measures; positions are computed the same way in both cases, so
// the returned bottom edge fits what is painted.
double NotificationsToggle::layOut(double width, QPainter* p)
{
    const theme::TextScale scale = theme::textScaleOf(this);
    QPointer<NotificationsToggle> self(this);
    const QString label = s("Remind me before and when a task starts");
    const QFont font = cardFont(scale.px(13));
    // The 8 taken off here must equal the two insets of 4 used when painting, or the label could
    // wrap differently from its measured height. At width 300 both use 292, while the tap area
    // keeps the full 300.
    const double h = checkRowHeight(width - 8, label, font);
    const QRectF row(0, 4, width, h);
    if (p)
        paintCheckRow(*p, row.adjusted(4, 0, -4, 0), m_on, label, m_colors, font);
    // The new value is fixed at layout time, so the handler is right only for the state it was
    // laid out with; a change of m_on needs a relayout.
    const bool next = !m_on;
    addHit(label, row, [self, next] {
        if (self)
            fireAndLog(s("switching reminders"),
                       ProviderScope::of(self).container().read(state::taskRepositoryProvider)->setNotificationsEnabled(next));
    }, m_on);
    double y = row.bottom() + 4 + 2;
    QFont small = cardFont(scale.px(11));
    // Called without a painter too, since its result moves y down. With a row height of 30 the row
    // ends at 34 and the text starts at 40.
    y += paintWrapped(p, QRectF(26, y, width - 26, 0),
                      s("A heads-up 5 minutes before anything 15 minutes or longer, and another as it starts. On a "
                        "computer, a system notification appears when Tavrin is behind other windows."),
                      small, theme::color(m_colors.textFaint));
    y += 10;
    const ControlFonts fonts = controlFonts(scale);
    const Btn test{Glyph::notificationsActive, s("Send a test"), [] {
                       fireAndLog(s("sending a test notice"), state::NotificationService::instance()->showTest());
                   }};
    const QRectF r(QPointF(0, y), sizeOf(test, fonts, width));
    if (p)
        paintBtn(*p, r, test, m_colors, fonts);
    addHit(test.label, r, test.action);
    return r.bottom();
}

void registerNotificationsCard()
{
    // Every call of the factory makes a new toggle, which belongs to the parent it is given.
    setSettingsCardBody(SettingsCard::notifications, [](QWidget* parent) { return new NotificationsToggle(parent); });
}

} // namespace tavrin::widgets::settings
