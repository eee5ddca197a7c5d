#pragma once

// The repeat and weekly target steppers' arithmetic and labels, and the
// values they step from while a write is under way.

#include <QHash>
#include <QString>

namespace tavrin::widgets {

inline constexpr int kMaxRepeatDays = 60;
inline constexpr int kMaxWeeklyTarget = 7;

// "Never", "Daily", "Weekly" or "N days".
QString repeatLabel(qint64 days);
// "no goal" or "N× / wk".
QString weeklyTargetLabel(qint64 target);

// A tap writes without waiting, so a second quick tap steps from the value
// the first one wrote, not from the row that has not come back yet. The
// value stays until a build sees it stored, or its write fails.
class PendingSteps {
public:
    qint64 base(const QString& key, qint64 stored) const { return m_values.value(key, stored); }
    void begin(const QString& key, qint64 value) { m_values.insert(key, value); }
    void settle(const QString& key, qint64 stored)
    {
        if (m_values.value(key, stored - 1) == stored)
            m_values.remove(key);
    }
    void fail(const QString& key, qint64 value) { settle(key, value); }
    static PendingSteps& shared();

private:
    QHash<QString, qint64> m_values;
};

} // namespace tavrin::widgets
