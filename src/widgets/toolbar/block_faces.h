#pragma once

// The faces of the selected task's toolbar controls, as painters that run
// on a QImage: the priority and theme buttons, the state chip and status
// line of the special rows, and the small painted control they sit in.

#include "data/tables.h"
#include "models/tasks/task_records.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/toolbar/toolbar_row.h"

#include <QFont>

#include <functional>
#include <optional>

namespace tavrin::widgets {

// The locked row's time once the task is past its end.
inline constexpr quint32 kOverdueInk = 0xFFFF3D00;

struct PriorityLook {
    Glyph glyph;
    quint32 color;
    const char* label;
};
const PriorityLook& priorityLook(models::TaskPriority priority);
inline constexpr models::TaskPriority kPriorityOrder[] = {models::TaskPriority::none, models::TaskPriority::low,
                                                          models::TaskPriority::medium, models::TaskPriority::high,
                                                          models::TaskPriority::anyhow};

// None: no task.
void paintPriorityFace(QPainter& painter, const QRectF& box, std::optional<models::TaskPriority> priority,
                       const theme::TavrixColors& colors);
// A filled face tinted in one colour from 40 % to 14 %, its border at 55 %:
// the priority set, the due date set.
void paintTintedFace(QPainter& painter, const QRectF& box, Glyph glyph, quint32 tint,
                     const theme::TavrixColors& colors);
// None: no task.
void paintThemeFace(QPainter& painter, const QRectF& box, std::optional<quint32> color,
                    const theme::TavrixColors& colors);

// The accent chip of the special rows.
QSizeF stateChipSize(const QString& label);
void paintStateChip(QPainter& painter, const QRectF& rect, Glyph glyph, const QString& label, bool pressed,
                    const theme::TavrixColors& colors);

// A glyph in faint ink and a semi-bold line; figures of equal width.
QFont statusFont();
QSizeF statusLineSize(const QString& text);
void paintStatusLine(QPainter& painter, const QRectF& rect, Glyph glyph, const QString& text, QColor ink,
                     const theme::TavrixColors& colors);

// The locked row's status line: the lock and the time left or overdue. It
// reads the clock while it paints, so a tick repaints this line alone and
// leaves the bar as it is.
class LockedTimeLine : public ConsumerWidget {
    Q_OBJECT

public:
    explicit LockedTimeLine(QWidget* parent = nullptr);

    void setTask(const data::TaskBlock& task);
    // The text the last paint showed, and how many paints there were.
    const QString& shownText() const { return m_shown; }
    int paintCount() const { return m_paints; }

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<data::TaskBlock> m_task;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    QString m_shown;
    int m_paints = 0;
};

// A control drawn by a function of its own, with one tooltip and one tap.
class PaintedControl final : public ToolbarControl {
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const ToolbarLook&, bool pressed)>;
    PaintedControl(QString key, QSizeF size, Painter paint, QString tooltip = {}, std::function<void()> onTap = {})
        : ToolbarControl(std::move(key)), m_size(size), m_paint(std::move(paint)), m_tooltip(std::move(tooltip)),
          m_onTap(std::move(onTap))
    {
    }
    QSize size(const ToolbarLook&) const override { return m_size.toSize(); }
    int zoneAt(QPointF, const ToolbarLook&) const override { return 0; }
    QString tooltip(int) const override { return m_tooltip; }
    std::function<void()> tap(int) const override { return m_onTap; }
    void paint(QPainter& painter, const QRectF& rect, const ToolbarLook& look, int pressedZone) const override
    {
        m_paint(painter, rect, look, pressedZone >= 0);
    }

private:
    QSizeF m_size;
    Painter m_paint;
    QString m_tooltip;
    std::function<void()> m_onTap;
};

} // namespace tavrin::widgets
