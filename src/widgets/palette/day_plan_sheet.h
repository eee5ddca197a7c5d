#pragma once

// The day plan: the morning look at the day. What did not happen yesterday
// (bring it forward or let it go), what is on today, and what waits in the
// tray and could be pulled in. It follows the task rows while it is open,
// so every action shows at once in its own lists.

#include "models/time/day_planning.h"
#include "platform/reactive/reactive.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/palette/sheet_body.h"

#include <memory>
#include <optional>

namespace tavrin::state {
class DayPlanFollower;
}

namespace tavrin::widgets::palette {

class DayPlanSheet : public PaletteSheet {
    Q_OBJECT

public:
    static constexpr int kTrayRows = 8;

    explicit DayPlanSheet(QWidget* context);
    ~DayPlanSheet() override;

    // The plan shown; none until the first one arrives (an empty plan shows
    // meanwhile).
    const std::optional<models::DayPlan>& plan() const { return m_plan; }
    // A plan is being worked out for a newer list than the one shown.
    bool busy() const { return m_asked != m_shown; }
    SheetBody* header() const { return m_header; }
    SheetBody* body() const { return m_body; }
    // The texts the sheet shows now, top to bottom.
    QStringList lines() const { return m_lines; }

private:
    void refresh();
    Task<void> fetch(quint64 number);
    double layOutHeader(SheetBody& body, double width);
    double layOut(SheetBody& body, double width);
    Task<void> bringToToday(QString id);
    Task<void> letGo(QString id);
    Task<void> schedule(QString id);
    void open(const data::TaskBlock& row);

    std::unique_ptr<state::DayPlanFollower> m_follower;
    SheetBody* m_header;
    SheetBody* m_body;
    std::optional<models::DayPlan> m_plan;
    DateTime m_now;
    QStringList m_lines;
    QStringList m_headerLines;
    quint64 m_asked = 0;
    quint64 m_shown = 0;
};

Task<void> showDayPlan(QWidget* context);

} // namespace tavrin::widgets::palette
