#pragma once

// The tool bar's row: a list of controls painted side by side with their
// hit rects, scrolled sideways when wider than the bar (wheel or a mouse
// drag), with fades over the edges that hide content. Controls are matched
// by key across rebuilds, so a press, and an embedded field with its text
// and focus, survive a rebuild that keeps the key. Nothing here takes the
// keyboard focus: a tap leaves the focused field, its selection and its
// typing alone.

#include "theme/tavrix_colors.h"
#include "theme/theme_pack.h"
#include "theme/ui_metrics.h"
#include "widgets/theme/themed_icon.h"
#include "widgets/toolbar/toolbar_parts.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::widgets {

struct ToolbarLook {
    theme::TavrixColors colors = theme::TavrixColors::dark();
    const theme::UiMetrics* metrics = &theme::UiMetrics::desktop();
    theme::ThemePack pack;
    QImage buttonImage; // the pack's button fill image, when it has one
};

// One painted control; zones split a control into parts with their own
// tooltip and tap (the create button's two halves). Zone -1 is no hit.
class ToolbarControl {
public:
    explicit ToolbarControl(QString key) : m_key(std::move(key)) {}
    virtual ~ToolbarControl() = default;

    const QString& key() const { return m_key; }
    virtual QSize size(const ToolbarLook& look) const = 0;
    virtual int zoneAt(QPointF local, const ToolbarLook& look) const;
    virtual QString tooltip(int zone) const;
    // None: nothing happens on a tap there (a disabled control).
    virtual std::function<void()> tap(int zone) const;
    virtual void paint(QPainter& painter, const QRectF& rect, const ToolbarLook& look, int pressedZone) const = 0;
    // An embedded widget the row places over the control's rect.
    virtual QWidget* widget() const { return nullptr; }

private:
    QString m_key;
};

using ToolbarControls = QList<std::shared_ptr<const ToolbarControl>>;

// The square icon button of every group.
struct ToolIcon {
    ToolIcon() = default;
    ToolIcon(IconGlyph glyph, QString tooltip, std::function<void()> onTap = {})
        : glyph(std::move(glyph)), tooltip(std::move(tooltip)), onTap(std::move(onTap))
    {
    }

    IconGlyph glyph;
    QString tooltip;
    // When set, the tooltip as it is at hover time: a text that changes with
    // every write (the undo step's name) then rebuilds and repaints nothing.
    std::function<QString()> tooltipNow;
    std::function<void()> onTap; // none: disabled
    bool active = false;
    bool danger = false;
    std::optional<quint32> tint;
    bool interactive = true; // off: the bare box, no taps, no tooltip
};

class ToolIconControl final : public ToolbarControl {
public:
    ToolIconControl(QString key, ToolIcon icon) : ToolbarControl(std::move(key)), m_icon(std::move(icon)) {}

    const ToolIcon& icon() const { return m_icon; }
    QSize size(const ToolbarLook& look) const override;
    int zoneAt(QPointF local, const ToolbarLook& look) const override;
    QString tooltip(int zone) const override;
    std::function<void()> tap(int zone) const override;
    void paint(QPainter& painter, const QRectF& rect, const ToolbarLook& look, int pressedZone) const override;

private:
    ToolIcon m_icon;
};

class DividerControl final : public ToolbarControl {
public:
    using ToolbarControl::ToolbarControl;
    QSize size(const ToolbarLook& look) const override;
    void paint(QPainter& painter, const QRectF& rect, const ToolbarLook& look, int pressedZone) const override;
};

class GapControl final : public ToolbarControl {
public:
    GapControl(QString key, int width) : ToolbarControl(std::move(key)), m_width(width) {}
    QSize size(const ToolbarLook&) const override { return {m_width, 1}; }
    void paint(QPainter&, const QRectF&, const ToolbarLook&, int) const override {}

private:
    int m_width;
};

// A glyph with no action (the ping mark).
class GlyphMarkControl final : public ToolbarControl {
public:
    GlyphMarkControl(QString key, IconGlyph glyph, int size, quint32 color)
        : ToolbarControl(std::move(key)), m_glyph(std::move(glyph)), m_size(size), m_color(color)
    {
    }
    QSize size(const ToolbarLook& look) const override;
    void paint(QPainter& painter, const QRectF& rect, const ToolbarLook& look, int pressedZone) const override;

private:
    IconGlyph m_glyph;
    int m_size;
    quint32 m_color;
};

// A widget of the group's own (a text field), kept by the row.
class WidgetControl final : public ToolbarControl {
public:
    WidgetControl(QString key, QWidget* widget, QSize size)
        : ToolbarControl(std::move(key)), m_widget(widget), m_size(size)
    {
    }
    QSize size(const ToolbarLook&) const override { return m_size; }
    void paint(QPainter&, const QRectF&, const ToolbarLook&, int) const override {}
    QWidget* widget() const override { return m_widget; }

private:
    QPointer<QWidget> m_widget;
    QSize m_size;
};

class ToolbarRow : public QWidget {
    Q_OBJECT

public:
    explicit ToolbarRow(QWidget* parent = nullptr);

    // Lays the controls out; kept widgets that no control shows any more go.
    void setControls(ToolbarControls controls, ToolbarLook look);
    const ToolbarControls& controls() const { return m_controls; }
    const ToolbarLook& look() const { return m_look; }

    // The widget kept under a key, or null.
    QWidget* keptWidget(const QString& key) const;
    void keepWidget(const QString& key, QWidget* widget);

    // The control's rect in the row's coordinates (as scrolled), if shown.
    std::optional<QRectF> rectOf(const QString& key) const;
    const ToolbarControl* control(const QString& key) const;
    // The width of the controls, padding not counted.
    double contentWidth() const { return m_contentWidth; }
    double offset() const { return m_offset; }
    double extent() const;
    void setOffset(double offset);
    RowEdges edges() const { return m_edges; }
    // The pressed control's key, while a press lasts.
    std::optional<QString> pressedKey() const;
    // A widget lying over the control, for popovers and tour targets; moved
    // with it, gone with it.
    QWidget* anchorFor(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Hit {
        int index = -1;
        int zone = -1;
    };
    Hit hitAt(QPointF point) const;
    QRectF rectAt(int index) const;
    void layoutRow();
    void placeChildren();
    void updateEdges();

    ToolbarControls m_controls;
    ToolbarLook m_look;
    QList<double> m_left; // each control's left, unscrolled
    double m_contentWidth = 0;
    double m_offset = 0;
    RowEdges m_edges;
    QHash<QString, QPointer<QWidget>> m_kept;
    QHash<QString, QPointer<QWidget>> m_anchors;
    QWidget* m_fades;
    // The press: its control and zone, kept across rebuilds by key.
    std::optional<QString> m_pressKey;
    int m_pressZone = -1;
    std::optional<QPointF> m_dragFrom;
    double m_dragOffset = 0;
    bool m_dragging = false;
};

} // namespace tavrin::widgets
