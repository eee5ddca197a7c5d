#pragma once

// The rewards sheet: the points earned by finishing tasks, the rewards the
// user set up with their prices, redeeming one the balance covers, adding
// one with a price and removing one.

#include "models/habits/rewards.h"
#include "platform/reactive/reactive.h"
#include "widgets/palette/palette_shell.h"
#include "widgets/palette/sheet_body.h"

#include <QLineEdit>

namespace tavrin::widgets::palette {

class RewardsSheet : public PaletteSheet {
    Q_OBJECT

public:
    static constexpr int kListCap = 280;

    explicit RewardsSheet(QWidget* context);

    // From the app-stats row as it is now: 0 and none while it loads.
    qint64 balance() const { return m_balance; }
    const QList<models::Reward>& rewards() const { return m_rewards; }
    bool addRowOpen() const { return m_addOpen; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* costField() const { return m_cost; }
    SheetBody* header() const { return m_header; }
    SheetBody* list() const { return m_list; }
    // The empty message shows (no rewards, add row closed).
    bool showsEmptyMessage() const;

    void openAddRow();
    // Adds the typed reward when the name is not blank and the cost a whole
    // number above 0; in every case clears the row and closes it.
    void submitNew();
    // A cost field's text as a whole number, or none.
    static std::optional<int> parseCost(const QString& text);

private:
    void take(const std::optional<data::AppStat>& row);
    void rebuild();
    double layOutHeader(SheetBody& body, double width);
    double layOutList(SheetBody& body, double width);
    Task<void> redeem(models::Reward reward);

    SheetBody* m_header = nullptr;
    SheetBody* m_list = nullptr;
    SheetScroll* m_scroll = nullptr;
    QWidget* m_message = nullptr;
    QWidget* m_addRow = nullptr;
    SheetBody* m_addLink = nullptr;
    QLineEdit* m_name;
    QLineEdit* m_cost;
    qint64 m_balance = 0;
    QList<models::Reward> m_rewards;
    bool m_addOpen = false;
    Subscription m_stats;
};

Task<void> showRewards(QWidget* context);

} // namespace tavrin::widgets::palette
