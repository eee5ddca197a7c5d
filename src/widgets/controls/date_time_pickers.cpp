/*
 * Shows modal pickers for a date and a time and hands back the choice, or nothing when the user
 * cancels. Callers reach a picker through a process-wide slot, which current() fills with the Qt
 * version on first use and install() swaps. A pick builds the Qt field, wraps it in the shared
 * dialog panel, styles it from the look that panel supplies, and then blocks in exec(). The dialog
 * owns the field, so the answer has to be read before the dialog is deleted.
 */
#include "widgets/controls/date_time_pickers.h"

#include "theme/tavrix_colors.h"
#include "widgets/theme/icon_font.h"
#include "widgets/views/dialog_frame.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin::widgets {

namespace {

// Holds the shared slot behind current() and install(). It is a function-local static, so it
// exists from the first call on and starts out null.
std::shared_ptr<DateTimePickers>& installed()
{
    static std::shared_ptr<DateTimePickers> pickers;
    return pickers;
}

// Writes the colour with its alpha first, the #AARRGGBB form that Qt style sheets read. Without
// the alpha, the translucent hover and selection fills made with withOpacity would come out solid.
QString hex(quint32 argb) { return theme::color(argb).name(QColor::HexArgb); }

// The app's dialog panel round a picker: the help line (the toolkit's own
// words when the caller gives none), the field, and Cancel and OK.
views::DialogFrame* pickerDialog(QWidget* parent, const QString& help, const QString& fallback, QWidget* field)
{
    // The dialog is created first because its look supplies the colours and fonts for everything
    // below. The caller deletes it, and the heading, field and buttons go with it as children.
    auto* dialog = new views::DialogFrame(parent);
    const views::Look& look = dialog->look();
    const theme::TavrixColors& c = look.colors;
    const QString title = help.isEmpty() ? fallback : help;
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 16, 18, 12);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("pickerHelp"));
    // The help text comes from the caller, so it is shown literally; markup in it is not
    // interpreted.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setFont(look.font(12, QFont::DemiBold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(hex(c.textMuted)));
    layout->addWidget(heading);
    // Ownership of the field passes to the dialog here. The caller keeps its pointer to read the
    // result, but that pointer is valid only as long as the dialog lives.
    field->setParent(dialog);
    layout->addWidget(field);
    // Cancel, then OK at the right end, whatever the platform's order.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    for (QPushButton* button : {cancel, ok}) {
        button->setStyleSheet(views::flatButtonStyle(c.accent));
        button->setFont(look.font(13, QFont::DemiBold));
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
    }
    // Enter then accepts the dialog.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addLayout(buttons);
    return dialog;
}

// The month grid in the tokens: the chosen day on the accent, days out of
// range faint, weekends like the other days.
void styleCalendar(QCalendarWidget* calendar, const views::Look& look)
{
    const theme::TavrixColors& c = look.colors;
    calendar->setFont(look.font(13));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Passing all eight colours in one arg() call fills the numbered places in a single pass, so
    // the order of the arguments must match %1 to %8. %1 is the raised surface, %2 the text, %6
    // the accent and %7 the colour that is readable on it.
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: %1; }"
                       "QCalendarWidget QToolButton { color: %2; background: transparent; border: none;"
                       " border-radius: 6px; padding: 4px 8px; font-weight: 600; }"
                       "QCalendarWidget QToolButton:hover { background-color: %3; }"
                       "QCalendarWidget QMenu { background-color: %1; color: %2; }"
                       "QCalendarWidget QSpinBox { background-color: %4; color: %2; border: 1px solid %5;"
                       " border-radius: 6px; selection-background-color: %6; selection-color: %7; }"
                       "QCalendarWidget QAbstractItemView { background-color: %1; color: %2; outline: 0;"
                       " selection-background-color: %6; selection-color: %7; }"
                       "QCalendarWidget QAbstractItemView:disabled { color: %8; }")
            .arg(hex(c.surfaceRaised), hex(c.text), hex(theme::withOpacity(c.text, 0.08).rgba()), hex(c.surface),
                 hex(c.border), hex(c.accent), hex(theme::TavrixScheme::onColor(c, c.accent)), hex(c.textFaint)));
    // The month arrows are the app's chevrons, not the style's icons.
    const std::pair<const char*, Glyph> arrows[] = {{"qt_calendar_prevmonth", Glyph::chevronLeft},
                                                    {"qt_calendar_nextmonth", Glyph::chevronRight}};
    for (const auto& [name, glyph] : arrows) {
        // The buttons are found by the object names Qt gives them inside the calendar. If a name
        // is not found, that arrow keeps the style's icon and nothing else changes.
        if (auto* arrow = calendar->findChild<QToolButton*>(QString::fromLatin1(name))) {
            QPixmap drawn(QSize(36, 36));
            // 36 device pixels at a ratio of 2 make an 18 by 18 logical pixmap, which is why the
            // glyph is drawn in an 18 px box and the icon size is 18.
            drawn.setDevicePixelRatio(2);
            drawn.fill(Qt::transparent);
            QPainter p(&drawn);
            paintGlyph(p, QRectF(0, 0, 18, 18), glyph, theme::color(c.textMuted));
            // Painting must be finished before the pixmap is handed to the icon.
            p.end();
            arrow->setIcon(QIcon(drawn));
            arrow->setIconSize(QSize(18, 18));
        }
    }
    // QCalendarWidget colours weekends on its own through weekday formats, which the style sheet
    // does not replace, so Saturday and Sunday get an explicit format in the normal text colour.
    QTextCharFormat day;
    day.setForeground(theme::color(c.text));
    for (const Qt::DayOfWeek weekend : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(weekend, day);
    QTextCharFormat header;
    header.setForeground(theme::color(c.textMuted));
    header.setBackground(theme::color(c.surfaceRaised));
    calendar->setHeaderTextFormat(header);
}

// The app's input field: the raised fill, an outline that lights up with
// the focus, round corners.
void styleTimeEdit(QTimeEdit* edit, const views::Look& look)
{
    const theme::TavrixColors& c = look.colors;
    edit->setFont(look.font(15));
    // Typed or stepped with the arrow keys and the wheel.
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setMinimumWidth(220);
    edit->setStyleSheet(QStringLiteral("QTimeEdit { background-color: %1; color: %2; border: 1px solid %3;"
                                       " border-radius: 8px; padding: 10px 12px; selection-background-color: %4;"
                                       " selection-color: %2; }"
                                       "QTimeEdit:focus { border: 1px solid %5; }")
                            .arg(hex(c.surfaceRaised), hex(c.text), hex(c.border),
                                 hex(theme::withOpacity(c.accent, 0.35).rgba()), hex(c.highlight)));
}

} // namespace

// Works on its own copy of the request. With a range of 1 to 30 June and an initial date of 12
// May, first becomes 12 May and last stays 30 June. An invalid initial date leaves the range
// alone.
DatePickRequest holdingInitial(DatePickRequest request)
{
    if (request.initial.isValid()) {
        request.first = std::min(request.first, request.initial);
        request.last = std::max(request.last, request.initial);
    }
    return request;
}

DateTimePickers::~DateTimePickers() = default;

// Creates the Qt pickers lazily, so a process that installs its own first never builds them. The
// returned shared pointer keeps a picker alive for its caller even if install() replaces it
// meanwhile.
std::shared_ptr<DateTimePickers> DateTimePickers::current()
{
    if (!installed())
        installed() = std::make_shared<QtDateTimePickers>();
    return installed();
}

// The result is null if nothing had been installed or created before. Passing that null back later
// restores the same state, since current() then builds the Qt pickers again.
std::shared_ptr<DateTimePickers> DateTimePickers::install(std::shared_ptr<DateTimePickers> pickers)
{
    return std::exchange(installed(), std::move(pickers));
}

// Returns the selected day on OK, on Enter or on a double click in the grid, and an empty optional
// on Cancel or when the dialog is closed.
Task<std::optional<QDate>> QtDateTimePickers::pickDate(QWidget* parent, DatePickRequest request)
{
    // Must come before the range is set, because the calendar does not select a date outside its
    // range.
    request = holdingInitial(request);
    auto* calendar = new QCalendarWidget;
    calendar->setDateRange(request.first, request.last);
    calendar->setSelectedDate(request.initial);
    // exec() runs a nested event loop in which the parent, and the dialog with it, can be
    // destroyed. The QPointer turns null in that case, so the check below never touches a dead
    // calendar.
    QPointer<views::DialogFrame> dialog = pickerDialog(parent, request.help, QStringLiteral("Select date"), calendar);
    // The look belongs to the dialog, so styling has to wait until the panel exists.
    styleCalendar(calendar, dialog->look());
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    const bool picked = dialog->exec() == QDialog::Accepted;
    std::optional<QDate> date;
    if (dialog && picked)
        date = calendar->selectedDate();
    // Deletes the calendar too, hence the date is copied out first. Deleting a null QPointer does
    // nothing.
    delete dialog;
    co_return date;
}

// Follows the same path as pickDate, with the time field in place of the calendar and the same
// guard against the dialog vanishing during exec().
Task<std::optional<QTime>> QtDateTimePickers::pickTime(QWidget* parent, TimePickRequest request)
{
    auto* edit = new QTimeEdit(request.initial);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    QPointer<views::DialogFrame> dialog = pickerDialog(parent, request.help, QStringLiteral("Select time"), edit);
    styleTimeEdit(edit, dialog->look());
    const bool picked = dialog->exec() == QDialog::Accepted;
    std::optional<QTime> time;
    // The time is rebuilt from hour and minute, as the field shows only those. An initial 14:37:25
    // accepted unchanged comes back as 14:37:00.
    if (dialog && picked)
        time = QTime(edit->time().hour(), edit->time().minute());
    delete dialog;
    co_return time;
}

} // namespace tavrin::widgets
