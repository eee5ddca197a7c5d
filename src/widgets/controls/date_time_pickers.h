#pragma once

// The date and time pickers behind a small interface, so that tests can
// stand in for the user; the Qt ones are over QCalendarWidget and QTimeEdit.

#include "platform/base/async.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>

class QWidget;

namespace tavrin::widgets {

struct DatePickRequest {
    QString help;
    QDate initial;
    QDate first;
    QDate last;
};

struct TimePickRequest {
    QString help;
    QTime initial;
};

// The range widened to hold the initial date, so a stored date outside it
// is still shown and kept.
DatePickRequest holdingInitial(DatePickRequest request);

class DateTimePickers {
public:
    virtual ~DateTimePickers();
    // Nothing when cancelled.
    virtual Task<std::optional<QDate>> pickDate(QWidget* parent, DatePickRequest request) = 0;
    virtual Task<std::optional<QTime>> pickTime(QWidget* parent, TimePickRequest request) = 0;

    static std::shared_ptr<DateTimePickers> current();
    // Null means the Qt ones; hands back the previous.
    static std::shared_ptr<DateTimePickers> install(std::shared_ptr<DateTimePickers> pickers);
};

class QtDateTimePickers final : public DateTimePickers {
public:
    Task<std::optional<QDate>> pickDate(QWidget* parent, DatePickRequest request) override;
    Task<std::optional<QTime>> pickTime(QWidget* parent, TimePickRequest request) override;
};

} // namespace tavrin::widgets
