#pragma once

// The small pieces the dashboard's figure tiles are made of: the pill shell
// (a fixed box, with a glass surface of its own only outside the dashboard
// glass), the label row and the statistic pill (label, big value, caption
// or progress bar). The pill pieces are painters: the tiles hand them their
// figures and a rect.

#include "theme/tavrix_colors.h"
#include "widgets/hero/hero_glass.h"
#include "widgets/theme/icon_font.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QPlainTextEdit;

namespace tavrin::widgets {

namespace pill_font {
// 17 px bold figures, one width per digit.
QFont value();
// 10 px captions.
QFont caption();
// 10 px, weight 600, letter spacing 0.6: the upper-case labels.
QFont label();
// The body family at a pixel size and weight.
QFont body(double px, int weight = 400);
} // namespace pill_font

// The colour at an opacity (0..1) in place of its own.
QColor withAlpha(QColor color, double opacity);
// A task's title as the tiles show it: trimmed, "Untitled" when blank.
QString titleOrUntitled(const QString& title);

// The text cut with an ellipsis to the width.
QString elidedTo(const QString& text, const QFont& font, double width);
// How many lines the text takes wrapped to the width, each line break
// starting a new one; 0 for no text.
int wrappedLines(const QString& text, const QFont& font, double width);
// Left-aligned, vertically centred in the line's rect, cut to its width.
void drawLine(QPainter& p, const QRectF& line, const QString& text, const QFont& font, const QColor& color);

// A frameless, see-through multi-line field in the body face at 12 px with
// no scroll bars and no margin, Tab moving on: the tiles' note editors.
QPlainTextEdit* bareNoteField(QWidget* parent, const QString& name, const QString& hint);
// A field's text in the ink at 92 % (its hint at 45 %) over no fill, its
// selection in `selection`.
void inkField(QWidget* field, const QColor& ink, const QColor& selection);

// Gives a tile its fixed size. Inside the dashboard glass (or another shell)
// it is a plain box of that size around the child; elsewhere it draws its
// own rounded glass and keeps 10 px left and right and 7 px above and below.
class StatPillShell : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadX = 10;
    static constexpr int kPadY = 7;
    static constexpr double kRadius = 12;
    static constexpr double kSigma = 4.5;
    // The sizes of the statistic tiles.
    static constexpr QSize kStandard{128, 66};
    static constexpr QSize kLastFinished{168, 66};
    static constexpr QSize kShowUp{204, 66};

    explicit StatPillShell(QWidget* child, std::optional<int> width = std::nullopt,
                           std::optional<int> height = std::nullopt, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    // Whether a surface lies around it already (it then draws none).
    bool insideGlass() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* m_child;
    std::optional<int> m_width;
    std::optional<int> m_height;
    GlassBlurCache m_cache;
};

// The label row: the glyph at 11 px and, 4 px to its right, the label, both
// in the ink at 80 %.
struct StatPillLabel {
    static constexpr double kHeight = 11;

    Glyph glyph{};
    QString label;

    void paint(QPainter& p, const QPointF& topLeft, double width, const theme::TavrixColors& colors) const;
};

// Label row, 3 px, the value line, then either 5 px and a progress bar or
// 2 px and a caption; the column is centred vertically in the rect. A
// progress fraction hides the caption.
struct StatPill {
    Glyph glyph{};
    QString label;
    QString value;
    std::optional<QString> caption;
    std::optional<double> progress;
    // The caption's colour; the ink at 70 % without one.
    std::optional<QColor> captionColor;
    // The value's colour (the ink without one), and whether its figures
    // keep the body face's own widths.
    std::optional<QColor> valueColor;
    bool plainFigures = false;

    bool operator==(const StatPill&) const = default;

    // The column's height.
    double height() const;
    void paint(QPainter& p, const QRectF& rect, const theme::TavrixColors& colors) const;
    // The progress bar's track, for a rect (valid only with a fraction).
    QRectF barRect(const QRectF& rect) const;
};

} // namespace tavrin::widgets
