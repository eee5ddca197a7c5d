#pragma once

// The energy review ("Suggestions"): a new order for the rest of today that
// puts the heaviest work into the hours the user most often finishes things,
// and a few tasks that lapsed over a month ago to bring back or let go.
// Nothing changes until the user says so, and every change is undoable.

#include "data/tables.h"
#include "models/time/day_planning.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/palette/sheet_body.h"

#include <QTimer>

#include <optional>

namespace tavrin::widgets::palette {

// The effort dot's letter and colour.
struct EffortLook {
    QString letter;
    quint32 ink = 0;
    static EffortLook of(models::TaskEffort effort, const theme::TavrixColors& colors);
};

class EnergyReview : public PaletteSheet {
    Q_OBJECT

public:
    static constexpr int kCapsules = 3;

    explicit EnergyReview(QWidget* context);

    // The hour with the highest count, the earliest on ties; none when
    // every count is 0.
    static std::optional<int> bestHour(const QList<int>& profile);

    bool loading() const { return m_loading; }
    const std::optional<models::EnergyPlan>& plan() const { return m_plan; }
    const QList<data::TaskBlock>& capsules() const { return m_capsules; }
    SheetBody* body() const { return m_body; }
    // The lines the body shows now, top to bottom (headings, rows, message).
    QStringList lines() const { return m_lines; }

private:
    Task<void> load();
    double layOut(SheetBody& body, double width);
    Task<void> apply(models::EnergyPlan plan);
    Task<void> bringBack(QString id);
    Task<void> letGo(QString id);

    SheetBody* m_body;
    std::optional<models::EnergyPlan> m_plan;
    QList<data::TaskBlock> m_capsules;
    bool m_loading = true;
    QStringList m_lines;
    QTimer m_spin;
    int m_spinAngle = 0;
};

Task<void> showEnergyReview(QWidget* context);

} // namespace tavrin::widgets::palette
