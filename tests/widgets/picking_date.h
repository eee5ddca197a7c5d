#pragma once

// A date picker that answers what the test set (nothing: cancelled) and
// keeps every request it was given.

#include "widgets/controls/date_time_pickers.h"

#include <QList>

#include <optional>

namespace tavrin::test {

class PickingDate : public widgets::DateTimePickers {
public:
    std::optional<QDate> answer;
    QList<widgets::DatePickRequest> asked;
    Task<std::optional<QDate>> pickDate(QWidget*, widgets::DatePickRequest request) override
    {
        asked.append(request);
        std::optional<QDate> out = answer;
        co_return out;
    }
    Task<std::optional<QTime>> pickTime(QWidget*, widgets::TimePickRequest) override { co_return std::nullopt; }
};

} // namespace tavrin::test
