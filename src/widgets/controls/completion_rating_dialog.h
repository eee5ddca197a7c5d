#pragma once

// The star rating asked for when a task is finished or given up from the
// toolbar: a star stores the rating, then completes the task or marks it
// missed; closing without a star changes nothing.

#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "widgets/common/consumer_widget.h"

#include <functional>
#include <memory>

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::widgets {

struct CompletionCopy {
    QString title;
    QString body;

    bool operator==(const CompletionCopy&) const = default;
};

CompletionCopy completionCopy(models::TaskPriority priority, bool completed);

// Stores the rating ("Rate block"), then "Complete block" or "Mark missed";
// a failed rating leaves the state alone.
Task<void> rateAndFinish(std::shared_ptr<state::TaskRepository> repo, QString id, int rating, bool completed);

class CompletionRatingPopover : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 260;
    static constexpr quint32 kStarGold = 0xFFF5C518;

    CompletionRatingPopover(CompletionCopy copy, std::function<void(int)> onRate, QWidget* parent = nullptr);

    // Pointer over star n (1..5) and off it again; 0 is none.
    void enterStar(int n);
    void leaveStar(int n);
    int hover() const { return m_hover; }
    // Rates with n and closes the popover.
    void tapStar(int n);

protected:
    void rebuild() override;

private:
    std::function<void(int)> m_onRate;
    int m_hover = 0;
    QList<QWidget*> m_stars;
    QWidget* m_title;
    QWidget* m_body;
};

// Opens the popover 170 px above `anchor` and completes when it closed.
Task<void> showCompletionRatingDialog(QWidget* anchor, ProviderContainer& container, data::TaskBlock block,
                                      bool completed);

} // namespace tavrin::widgets
