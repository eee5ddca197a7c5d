#pragma once

// The stretches of time worked on a task: the section lists the latest with
// their total and logs a stretch by hand; the header's button does the same
// in compact form. Both log through the dialog, one repository call.

#include "models/tasks/task_records.h"
#include "platform/base/async.h"
#include "widgets/inspector/painted_section.h"
#include "widgets/views/dialog_frame.h"

#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;

namespace tavrin::widgets::inspector {

using LogTime = std::function<void(DateTime start, DateTime end)>;

// Time logged twice counts once.
Duration loggedTotal(const QList<models::CompletedSegment>& segments);
// "3h 20m logged · 8 segments"; "" for none.
QString loggedSummary(const QList<models::CompletedSegment>& segments);
// The header button's tooltip.
QString timeLogTooltip(const QList<models::CompletedSegment>& segments);
// At most `most`, the latest start first.
QList<models::CompletedSegment> latestSegments(QList<models::CompletedSegment> segments, int most = 6);
// The segments of a task; none when they do not read.
QList<models::CompletedSegment> segmentsOf(const data::TaskBlock& task);

class TimeLogDialog : public views::DialogFrame {
    Q_OBJECT

public:
    // The span starts as the half hour before now.
    TimeLogDialog(const DateTime& now, QWidget* parent);

    DateTime start() const { return m_start; }
    DateTime end() const { return m_end; }
    void setStart(const DateTime& at);
    void setEnd(const DateTime& at);
    bool canLog() const { return m_start.isBefore(m_end); }
    QString errorText() const;
    QPushButton* logButton() const { return m_log; }
    QPushButton* startRow() const { return m_startRow; }
    QPushButton* endRow() const { return m_endRow; }
    // A date, then a time, for one row; a cancelled picker changes nothing.
    Task<void> pick(bool start);

private:
    void refresh();

    DateTime m_start;
    DateTime m_end;
    QPushButton* m_startRow;
    QPushButton* m_endRow;
    QLabel* m_error;
    QPushButton* m_log;
};

// Opens the dialog and logs its span when it closes with "Log".
// `opened`, when given, is set to the dialog while it is open.
Task<void> openTimeLogDialog(QWidget* parent, LogTime log, QPointer<TimeLogDialog>* opened = nullptr);

// The header's compact button: its box from the left-centre point, what it
// draws and its tooltip.
struct TimeLogButtonLook {
    QRectF rect;
    QString tooltip;
    std::function<void(QPainter&)> paint;
};
TimeLogButtonLook timeLogButton(const QList<models::CompletedSegment>& segments, QPointF leftCentre,
                                const theme::TavrixColors& c);

class TimeLogSection : public PaintedSection {
    Q_OBJECT

public:
    explicit TimeLogSection(const SectionContext& context, QWidget* parent = nullptr);

    // The dialog now open, if any.
    TimeLogDialog* dialog() const { return m_dialog; }
    QStringList rowTexts() const { return m_rows; }
    QString summary() const { return m_summary; }

protected:
    double layOut(double width) override;
    bool redrawsFor(const SectionContext& previous) const override
    {
        return !sameFrame(previous) || previous.task.completedSegmentsJson != context().task.completedSegmentsJson;
    }

private:
    QPointer<TimeLogDialog> m_dialog;
    QStringList m_rows;
    QString m_summary;
};

} // namespace tavrin::widgets::inspector
