#include "widgets/controls/date_time_pickers.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tavrin::widgets {

namespace {

std::shared_ptr<DateTimePickers>& installed()
{
    static std::shared_ptr<DateTimePickers> pickers;
    return pickers;
}

// A dialog with the help text over `field` and Cancel and OK below.
QDialog* pickerDialog(QWidget* parent, const QString& help, QWidget* field)
{
    auto* dialog = new QDialog(parent);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(help, dialog));
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

} // namespace

DatePickRequest holdingInitial(DatePickRequest request)
{
    if (request.initial.isValid()) {
        request.first = std::min(request.first, request.initial);
        request.last = std::max(request.last, request.initial);
    }
    return request;
}

DateTimePickers::~DateTimePickers() = default;

std::shared_ptr<DateTimePickers> DateTimePickers::current()
{
    if (!installed())
        installed() = std::make_shared<QtDateTimePickers>();
    return installed();
}

std::shared_ptr<DateTimePickers> DateTimePickers::install(std::shared_ptr<DateTimePickers> pickers)
{
    return std::exchange(installed(), std::move(pickers));
}

Task<std::optional<QDate>> QtDateTimePickers::pickDate(QWidget* parent, DatePickRequest request)
{
    request = holdingInitial(request);
    auto* calendar = new QCalendarWidget;
    calendar->setDateRange(request.first, request.last);
    calendar->setSelectedDate(request.initial);
    QPointer<QDialog> dialog = pickerDialog(parent, request.help, calendar);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    const bool picked = dialog->exec() == QDialog::Accepted;
    std::optional<QDate> date;
    if (dialog && picked)
        date = calendar->selectedDate();
    delete dialog;
    co_return date;
}

Task<std::optional<QTime>> QtDateTimePickers::pickTime(QWidget* parent, TimePickRequest request)
{
    auto* edit = new QTimeEdit(request.initial);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    QPointer<QDialog> dialog = pickerDialog(parent, request.help, edit);
    const bool picked = dialog->exec() == QDialog::Accepted;
    std::optional<QTime> time;
    if (dialog && picked)
        time = QTime(edit->time().hour(), edit->time().minute());
    delete dialog;
    co_return time;
}

} // namespace tavrin::widgets
