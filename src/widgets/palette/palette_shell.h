#pragma once

// The overlay frame of the keyboard-first sheets: a dimmed barrier over the
// whole window with one rounded panel a little above the centre, the input
// row at the top of the searchable sheets, the hint strip at their foot and
// the highlighted list that the palette and the pickers share.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "widgets/common/kept_drawing.h"
#include "widgets/theme/icon_font.h"
#include "widgets/views/painted_area.h"
#include "widgets/views/view_cells.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

class QLabel;
class QScrollBar;
class QVariantAnimation;

namespace tavrin::widgets::palette {

inline constexpr int kPanelMaxWidth = 560;
inline constexpr int kPanelMaxHeight = 460;

// What a sheet in the overlay is made of: it closes the overlay, with its
// result or without one. Async work checks `isOpen` before it touches the
// sheet: a closed sheet stays alive until the event loop next runs.
class PaletteSheet : public QWidget {
    Q_OBJECT

public:
    explicit PaletteSheet(QWidget* context);

    // The widget the sheet was opened over (the context of the next sheet);
    // null once it is gone.
    QWidget* context() const { return m_context; }
    ProviderContainer& container() const { return *m_container; }
    const views::Look& look() const { return m_look; }
    bool isOpen() const { return m_open; }

    // Closes the overlay; an empty result completes it with no value.
    void close(std::any result = {});
    // Closes, then runs the action with the context right after this turn of
    // the event loop, so the next sheet never opens on top of this one.
    void closeThen(std::function<void(QWidget* context)> action);

signals:
    void closed(std::any result);

private:
    QPointer<QWidget> m_context;
    ProviderContainer* m_container;
    views::Look m_look;
    bool m_open = true;
};

// The panel: fill, border, rounded corners; the sheet fills it. An opaque
// fill has its inner part drawn by a widget that paints every pixel, so
// that what lies under the panel (a moving backdrop and all over it) is not
// drawn there for nothing.
class PaletteShell : public QWidget {
    Q_OBJECT

public:
    PaletteShell(PaletteSheet* content, QWidget* parent);
    PaletteSheet* content() const { return m_content; }
    // The size within the limits and the window: the sheet's own height.
    QSize fittedSize(QSize window) const;
    // The part of the panel that hides what lies under it, in its own
    // coordinates (empty for a see-through fill).
    QRect opaqueCore() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PaletteSheet* m_content;
    QWidget* m_core;
    KeptDrawing m_drawn;
};

// The modal layer over the window: the barrier, the panel's shadow and the
// panel. Key presses inside it reach only its widgets.
class PaletteOverlay : public QWidget {
    Q_OBJECT

public:
    PaletteOverlay(QWidget* window, PaletteSheet* content);
    ~PaletteOverlay() override;

    PaletteShell* shell() const { return m_shell; }
    PaletteSheet* sheet() const { return m_shell->content(); }
    // Closes with no value (a click on the barrier, Escape).
    void dismiss();
    // Until it closes; it is deleted a little later.
    bool isOpen() const { return !m_done; }

signals:
    void finished(std::any result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    void finish(const std::any& result);
    // Tab and Shift+Tab: the next or previous field of the panel.
    void focusNextInSheet(QWidget* from, bool forward);

    PaletteShell* m_shell;
    // The panel's shadow, made once for where the panel is: a veil over a
    // moving backdrop repaints many times a second.
    QImage m_shadow;
    QRect m_shadowRect;
    QPointer<QWidget> m_returnFocus;
    bool m_done = false;
    // Cut in the destructor: the children it deletes move the focus.
    QMetaObject::Connection m_focusWatch;
};

// The open overlay on the window, or null.
PaletteOverlay* paletteOverlayOf(QWidget* window);

// Opens the sheet over the context's window and completes when it closes,
// with the value it closed with (empty when dismissed). An overlay already
// open on that window is dismissed first.
Task<std::any> openPalette(QWidget* context, PaletteSheet* content);

template <typename T>
Task<std::optional<T>> showPalette(QWidget* context, PaletteSheet* content)
{
    const std::any result = co_await openPalette(context, content);
    if (const T* value = std::any_cast<T>(&result))
        co_return *value;
    co_return std::nullopt;
}

// The input row: the leading glyph, then one frameless line of text. Up and
// Down (presses and repeats) go to the move callbacks before the field sees
// them; Enter calls the submit callback.
class PaletteField : public QLineEdit {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void(const QString& text)> changed;
        std::function<void()> submit;
        std::function<void()> moveUp;
        std::function<void()> moveDown;
    };

    PaletteField(const QString& hint, Glyph icon, Callbacks callbacks, const views::Look& look, QWidget* parent);
    // The leading glyph's colour (faint ink unless a sheet names another).
    void setIconColor(const QColor& color);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    Callbacks m_callbacks;
    QColor m_iconColor;
};

// The hint strip at the foot of a sheet: one line, or as many as a hint
// too long for the width takes, never cut.
class PaletteFooter : public QWidget {
    Q_OBJECT

public:
    PaletteFooter(const QString& text, const views::Look& look, QWidget* parent);
    void setText(const QString& text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void draw(QPainter& p) const;

    QString m_text;
    views::Look m_look;
    KeptDrawing m_drawn;
};

// The 1 px line in the divider colour between the field and the body.
QWidget* makePaletteDivider(const views::Look& look, QWidget* parent);
// The sheets' scroll bar: 6 px thick, a rounded thumb of faint ink at 35 %,
// no arrows and no track.
void stylePaletteScrollBar(QScrollBar* bar, const views::Look& look);
// The one-line message of an empty body.
QLabel* makePaletteMessage(const views::Look& look, int verticalPadding, QWidget* parent);

// The highlighted list: fixed-height rows painted on demand, a highlight
// that moves without wrapping and follows the pointer, and a click or
// Enter that runs the highlighted row.
class PaletteList : public views::PaintedArea {
    Q_OBJECT

public:
    static constexpr double kPadding = 6;

    // The row's inner rectangle (inside the row frame), highlighted or not.
    using RowPainter = std::function<void(QPainter& p, const QRectF& rect, int row, bool highlighted)>;

    PaletteList(double rowExtent, RowPainter painter, std::function<void(int row)> run, QWidget* parent);

    void setRowCount(int rows);
    int rowCount() const { return m_rows; }
    double rowExtent() const { return m_extent; }
    // The stored highlight; a new query sets it back to 0.
    void setHighlight(int highlight);
    int highlight() const { return m_highlight; }
    // 0 for an empty list, else the stored highlight clamped to the rows.
    int shownHighlight() const;
    // Up (-1) or Down (+1): nothing on an empty list; no wrap-around.
    void move(int delta);
    // Enter: runs the shown highlight; nothing on an empty list.
    void runHighlighted();
    // The row under a point of the content, or -1.
    int rowAt(QPointF contentPoint) const;
    // The content rectangle of a row inside its outer margins.
    QRectF rowRect(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void scrollToHighlight();

    double m_extent;
    RowPainter m_painter;
    std::function<void(int row)> m_run;
    int m_rows = 0;
    int m_highlight = 0;
    int m_hovered = -1;
    QVariantAnimation* m_scroll = nullptr;
};

// The row frame's fill for a highlighted row: the accent at that opacity,
// with an optional 1 px border at another.
void paintRowHighlight(QPainter& p, const QRectF& rect, const views::Look& look, double fill,
                       std::optional<double> border = std::nullopt);

} // namespace tavrin::widgets::palette
