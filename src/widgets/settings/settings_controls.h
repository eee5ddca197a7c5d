#pragma once

// The small controls every settings card is made of: headings, outlined
// buttons, single-choice chips and dividers, painted with their hit rects by
// one body widget; and the titled card frame around a body.

#include "theme/tavrix_colors.h"
#include "theme/ui_metrics.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/hit_rect_input.h"
#include "widgets/theme/icon_font.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

class QPainter;
class QTimer;

namespace tavrin::widgets::settings {

// Glyphs of the settings beyond the app's named set, by codepoint.
namespace settings_glyph {
constexpr Glyph calendarCheck = Glyph(0xe614);
constexpr Glyph deleteForever = Glyph(0xe92b);
constexpr Glyph download = Glyph(0xe2c4);
constexpr Glyph flag = Glyph(0xe153);
constexpr Glyph keyboard = Glyph(0xe312);
constexpr Glyph radioOff = Glyph(0xe836);
constexpr Glyph radioOn = Glyph(0xe837);
constexpr Glyph restore = Glyph(0xe8b3);
constexpr Glyph school = Glyph(0xe80c);
constexpr Glyph shield = Glyph(0xe8e8);
constexpr Glyph upload = Glyph(0xe2c6);
constexpr Glyph board = Glyph(0xe871);
} // namespace settings_glyph

// A small, semi-bold, slightly spaced heading in faint ink, shown as given.
struct Label {
    QString text;
};

// A compact outlined button: icon and label in the danger colour or muted ink.
struct Btn {
    Glyph icon;
    QString label;
    std::function<void()> action;
    bool danger = false;
};

// One option of a single-choice row; a tap runs the action, selected or not.
struct PolicyChip {
    QString label;
    bool selected = false;
    std::function<void()> action;
};

// A thin line fading out towards both ends.
struct GradientDivider {};

// A wrapped paragraph in muted ink.
struct Paragraph {
    QString text;
};

// A row of buttons that wraps, 8 px apart.
struct ButtonRow {
    QList<Btn> buttons;
};

// A row of chips that wraps, 8 px apart.
struct ChipRow {
    QList<PolicyChip> chips;
};

// An icon, a line of text and a text button at the end.
struct InfoLine {
    Glyph icon;
    QString text;
    QString linkLabel;
    std::function<void()> onLink;
};

// A leading faint text and buttons, spread to both ends; wraps when narrow.
struct SpreadRow {
    QString leading;
    QList<Btn> buttons;
};

using ControlRow = std::variant<Label, Paragraph, ButtonRow, ChipRow, GradientDivider, InfoLine, SpreadRow>;

// The fonts of the controls at the text scale.
struct ControlFonts {
    QFont label;   // headings: 10.5 px semi-bold, spaced
    QFont control; // buttons and chips: 12.5 px medium
    QFont text;    // paragraphs: 12.5 px
};
ControlFonts controlFonts(const theme::TextScale& scale = {});

// Natural sizes; a button or chip wider than `maxWidth` is cut to it.
QSizeF sizeOf(const Btn& button, const ControlFonts& fonts, double maxWidth = 1e9);
QSizeF sizeOf(const PolicyChip& chip, const ControlFonts& fonts, double maxWidth = 1e9);

void paintLabel(QPainter& p, const QRectF& rect, const QString& text, const theme::TavrixColors& c,
                const ControlFonts& fonts);
// The label is elided to the rect.
void paintBtn(QPainter& p, const QRectF& rect, const Btn& button, const theme::TavrixColors& c,
              const ControlFonts& fonts, bool hovered = false);
void paintPolicyChip(QPainter& p, const QRectF& rect, const PolicyChip& chip, const theme::TavrixColors& c,
                     const ControlFonts& fonts, bool hovered = false);
void paintGradientDivider(QPainter& p, const QRectF& rect, const theme::TavrixColors& c);

// Items of those sizes placed left to right from (0, 0), wrapping onto a new
// line when the next would pass `width`; `gap` apart both ways. An item
// wider than the width takes a line of its own, cut to the width.
QList<QRectF> wrapRow(const QList<QSizeF>& sizes, double width, double gap = 8);

// The painted body of a card: rows of controls laid out for the width, with
// a hit rect per control. A hit's key is the heading above it and its label,
// "EXPORT/JSON"; a row before any heading keys by label alone.
class ControlColumn : public ConsumerWidget {
    Q_OBJECT

public:
    explicit ControlColumn(QWidget* parent = nullptr);

    using Hit = HitRect;

    void setRows(QList<ControlRow> rows);
    const QList<ControlRow>& rows() const { return m_rows; }
    // The controls as laid out at the present width.
    const QList<Hit>& hits() const { return m_hits.all(); }
    const Hit* hit(const QString& key) const { return m_hits.find(key); }
    QStringList hitKeys() const { return m_hits.keys(); }
    // Runs a control's tap as a click would; false without one.
    bool tap(const QString& key) { return m_hits.tap(key); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr double kRowGap = 10;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    const theme::TavrixColors& colors() const { return m_colors; }

private:
    // The height at that width; with paint, draws too, and with hits, lists them.
    double layOut(double width, QPainter* paint, HitRects* hits) const;
    void relayout();

    QList<ControlRow> m_rows;
    HitRectInput m_hits;
    theme::TavrixColors m_colors;
    std::optional<QPointF> m_hover;
};

// A card: its title in capitals, small and faint, above the body in a framed
// box of the raised surface with rounded corners.
class SettingsSectionCard : public ConsumerWidget {
    Q_OBJECT

public:
    SettingsSectionCard(QString title, QWidget* child, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QWidget* child() const { return m_child; }

    static constexpr double kTitleGap = 8;
    static constexpr double kPadding = 14;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    double titleHeight() const;
    void place();

    QString m_title;
    QWidget* m_child;
    theme::TavrixColors m_colors;
};

} // namespace tavrin::widgets::settings
