#pragma once

// The small painted elements the task views repeat: each a plain value with
// what it shows worked out from its inputs, and a paint into a rectangle.

#include "data/tables.h"
#include "models/tasks/tags_properties.h"
#include "models/time/day_planning.h"
#include "platform/time/date_time.h"
#include "theme/tavrix_colors.h"
#include "theme/ui_metrics.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace tavrin::widgets::views {

// What every paint needs: the tokens and the text scaling.
struct Look {
    theme::TavrixColors colors;
    theme::TextScale scale;

    QFont font(double px, int weight = QFont::Normal) const;
};

// Elided single-line text; the flags place it in the rectangle.
void drawLine(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              int flags = Qt::AlignLeft | Qt::AlignVCenter);
// Up to maxLines wrapped lines, the last elided.
void drawLines(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
               int maxLines, double lineHeight);

// ARGB of a priority; 0 for none.
quint32 priorityColor(models::TaskPriority priority);
// The title trimmed, or the fallback when nothing is left.
QString shownTitle(const data::TaskBlock& task, const QString& fallback);

// ---- month ----

struct DayCell {
    DateTime date;
    std::optional<models::DayDensity> density;
    bool today = false;

    // The smallest row height of the month grid: 18 px and 38 px of text.
    static double minHeightFor(const theme::TextScale& scale) { return 18 + scale.px(38); }

    // "2" when every task of the day is completed, else "1/4"; empty
    // without tasks.
    QString countText() const;
    // 0.4 + 0.6 × intensity.
    double dotOpacity() const;
    void paint(QPainter& p, const QRectF& rect, const Look& look) const;
};

// ---- table ----

struct HeaderCell {
    QString label;
    QString key;
    QString sortKey;
    bool ascending = true;

    bool sorted() const { return key == sortKey && !key.isEmpty(); }
    void paint(QPainter& p, const QRectF& rect, const Look& look) const;
};

struct PropertyCell {
    enum class Shows { nothing, pill, relation, ticked, unticked, date, number, plain, url };

    QString value;
    models::PropertyKind kind = models::PropertyKind::text;

    Shows shows() const;
    // The text drawn (the value trimmed, a date written out, a link's title).
    QString text() const;
    void paint(QPainter& p, const QRectF& rect, const Look& look) const;
};

// ---- board and gallery ----

struct GroupingChip {
    QString label;
    bool selected = false;

    double width(const Look& look) const;
    void paint(QPainter& p, const QRectF& rect, const Look& look) const;
};

struct BoardCard {
    QString id;
    quint32 color = 0;
    QString title;      // "Untitled" when blank
    bool struck = false; // completed
    quint32 dot = 0;    // priority colour, 0 for none
    QString nextStep;   // "→ " and the first open checklist item, or empty
    QString timeText;   // the time range, or "no time yet" in the tray
    QString countText;  // "2/5", empty without a checklist
    bool selected = false;

    static constexpr double kHeight = 92;

    static BoardCard of(const data::TaskBlock& task, bool selected);
    void paint(QPainter& p, const QRectF& rect, const Look& look) const;
};

struct GalleryCard {
    QString id;
    quint32 color = 0;
    QString icon;
    QString title;        // "Untitled" when blank
    bool untitled = false;
    QString stateText;
    bool selected = false;

    static GalleryCard of(const data::TaskBlock& task, bool selected);
    void paint(QPainter& p, const QRectF& rect, const Look& look) const;
};

} // namespace tavrin::widgets::views
