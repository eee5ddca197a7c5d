#pragma once

// The painted column the sign-in gate, the join form and the account card
// are made of: a header with a close cross, texts, one-line fields (real
// text fields, placed by the column), filled, outlined and text buttons, a
// switch row. One layout pass gives what to draw and a hit per button.

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/hit_rect_input.h"
#include "widgets/theme/icon_font.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <variant>

class QLineEdit;
class QPainter;

namespace tavrin::widgets::account {

enum class Ink { primary, secondary, faint, danger, highlight };

struct FormHeader {
    QString title;
    bool closeEnabled = true;
    std::function<void()> onClose;
};

struct FormText {
    QString text;
    Ink ink = Ink::secondary;
    double size = 13;
    bool semiBold = false;
    bool centred = false;
};

// A field the owner made; the column places it under its label.
struct FormField {
    QString label;
    QLineEdit* field = nullptr;
};

enum class ButtonKind { filled, outlined, text };
enum class ButtonIcon { none, googleMark, login };

struct FormButton {
    QString label;
    ButtonKind kind = ButtonKind::filled;
    std::function<void()> action;
    bool enabled = true;
    // A small progress ring in place of the label, disabled.
    bool busy = false;
    ButtonIcon icon = ButtonIcon::none;
    Ink ink = Ink::primary; // the label of a text button
    // Text buttons: at their own width, at the row's right (or centre).
    bool alignRight = false;
    bool centred = false;
};

// Two text buttons spread to both ends of a row.
struct FormButtonPair {
    FormButton leading;
    FormButton trailing;
};

// "or" in faint ink between two lines.
struct FormOr {};

struct FormImage {
    QImage image; // null: the place stays empty
    double size = 56;
};

// A small ring turning before a line of text.
struct FormWaiting {
    QString text;
};

// A semi-bold title over a status line, a switch at the right end.
struct FormSwitch {
    QString title;
    QString status;
    bool on = false;
    std::function<void()> action;
};

using FormRow = std::variant<FormHeader, FormText, FormField, FormButton, FormButtonPair, FormOr, FormImage, FormWaiting,
                             FormSwitch>;

class FormColumn : public ConsumerWidget {
    Q_OBJECT

public:
    explicit FormColumn(QWidget* parent = nullptr);

    // A button's key is its label; the header's cross is "Close". A
    // disabled control has no tap.
    using Hit = HitRect;

    void setRows(QList<FormRow> rows);
    const QList<FormRow>& rows() const { return m_rows; }
    const QList<Hit>& hits() const { return m_hits.all(); }
    const Hit* hit(const QString& key) const { return m_hits.find(key); }
    bool enabled(const QString& key) const;
    // Runs an enabled control's tap as a click would; false otherwise.
    bool tap(const QString& key) const { return m_hits.tap(key); }
    // Every text the rows show, in order (titles, lines, button labels).
    QStringList texts() const;
    bool showsText(const QString& text) const { return texts().contains(text); }
    const theme::TavrixColors& colors() const { return m_colors; }
    // A field in the column's look: a rounded box on the surface, "•" for
    // hidden characters.
    static void styleField(QLineEdit* field, const theme::TavrixColors& c);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr double kRowGap = 12;
    static constexpr double kFieldHeight = 38;
    static constexpr double kButtonHeight = 40;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    double layOut(double width, QPainter* paint, HitRects* hits, bool place) const;
    void relayout();

    QList<FormRow> m_rows;
    HitRectInput m_hits;
    theme::TavrixColors m_colors;
    std::optional<QPointF> m_hover;
    QTimer m_spin;
    QElapsedTimer m_clock;
};

// The colour of an ink in those colours.
quint32 inkOf(Ink ink, const theme::TavrixColors& c);

} // namespace tavrin::widgets::account
