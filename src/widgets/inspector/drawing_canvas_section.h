#pragma once

// The freehand sketch canvas of a task page. On the page it is the card
// (thumbnail stage) whose tap opens the canvas in the top pane; there, full
// screen (edit stage), it is one painted surface: the fill, the paper, and
// the content layer drawn through one transform (pan, then zoom) under the
// hint and the zoom chip. Pens, shapes, the eraser and the eyedropper work
// on it; a right drag pans, a scroll or a pinch zooms. After each saving
// change the whole canvas goes to the owner as JSON text (none when empty);
// the section never writes itself.

#include "models/board/canvas_content.h"
#include "state/workspace/toolbar_channels.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/inspector/canvas/canvas_rules.h"
#include "widgets/inspector/canvas/collapsed_canvas.h"
#include "widgets/inspector/canvas/stroke_cache.h"
#include "widgets/inspector/inspector_sections.h"
#include "widgets/timeline/pointer_recogniser.h"

#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

namespace tavrin {
class ProviderScope;
}

namespace tavrin::widgets {

struct DrawingCanvasSectionArgs {
    std::optional<QString> canvasJson; // as stored; unreadable text is the empty canvas
    // The whole canvas after each saving change, none when it is empty.
    std::function<void(std::optional<QString>)> onChanged;
    bool fullScreen = false; // the canvas pane: fills its parent and edits
    bool editable = true;    // false: the card neither opens nor removes
    std::function<void()> onClose;          // "Done" in the canvas pane
    std::function<void()> onOpen;           // the card's tap
    std::function<void()> onRemoveFromPage; // the card's cross
};

class DrawingCanvasSection : public ConsumerWidget, private PointerListener {
    Q_OBJECT

public:
    enum class Stage { thumbnail, edit };

    explicit DrawingCanvasSection(DrawingCanvasSectionArgs args, QWidget* parent = nullptr);
    ~DrawingCanvasSection() override;

    // The owner's text again (its stream after a write). The text last
    // given, or the encoding of what is shown, changes nothing; any other
    // text replaces the content, keeping the tools, the view and a stroke
    // in progress.
    void setCanvasJson(const std::optional<QString>& text);

    const models::CanvasContent& content() const { return m_content; }
    Stage stage() const { return m_stage; }
    models::CanvasTool tool() const { return m_tool; }
    bool selecting() const { return m_selecting; }
    bool erasing() const { return m_erasing; }
    bool sampling() const { return m_sampling; }
    bool filled() const { return m_filled; }
    quint32 inkColor() const { return m_ink; }
    double inkWidth() const { return m_inkWidth; }
    const canvas::CanvasView& view() const { return m_view; }
    const std::optional<models::CanvasStroke>& strokeInProgress() const { return m_stroke; }
    bool rightButtonHeld() const { return m_rightHeld; }
    bool panning() const { return m_panning; }
    // The zoom chip's text and place while it shows.
    std::optional<QString> zoomChip() const;
    QRectF zoomChipRect() const;
    bool showsHint() const;
    Qt::CursorShape cursorShape() const;

    // What the tool bar drives (through the published controller).
    void setTool(models::CanvasTool tool);
    void toggleSelecting();
    void toggleEraser();
    void setInkWidth(double width);
    void setInkColor(quint32 argb);
    void toggleFilled();
    void toggleSampleColor();
    void undoStroke();
    void clearAll();
    void done();
    // The chip's tap: zoom 1, pan (0, 0).
    void resetView();
    state::CanvasToolbarController toolbarController() const;
    // The card of the thumbnail stage.
    canvas::CollapsedCanvas card() const;

    // The surface's input, in surface coordinates; the events come here
    // through the pointer recogniser, tests call them directly.
    void pointerDown(Qt::MouseButtons buttons);
    void pointerUp();
    void scrollAt(QPointF at, double deltaY);
    void scaleSignalAt(QPointF at, double factor);
    void gestureStart(QPointF focal, int pointers);
    void gestureUpdate(QPointF focal, double scale, int pointers);
    void gestureEnd();
    void tapDown(QPointF at);
    void tap(QPointF at);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr quint32 kDefaultInk = 0xFF8B5CF6;
    static constexpr double kDefaultWidth = 2.4;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The recogniser's listener.
    void contactDown(PointerKind kind, const GesturePoint& at) override;
    void contactUp() override;
    void contactCancel() override;
    void tapUp(const GesturePoint& at) override;
    void doubleTap(const GesturePoint&) override {}
    void longPressStart(const GesturePoint&) override {}
    void longPressMove(const GesturePoint&) override {}
    void longPressEnd() override {}
    void scaleStart(const ScaleDetails& details) override;
    void scaleUpdate(const ScaleDetails& details) override;
    void scaleEnd(QPointF velocity) override;

    void dragStart(QPointF at);
    void dragUpdate(QPointF at);
    void dragEnd();
    // Removes what is hit at the canvas point; whether anything was.
    bool eraseAt(QPointF at);
    void sampleAt(QPointF at);

    void replaceContent(models::CanvasContent content);
    void commit();
    // Repaints, and in the edit stage publishes a fresh controller when
    // anything it carries changed.
    void changed();
    void publishToolbar();
    void withdrawToolbar();
    void refreshCursor();
    bool handleTouch(QEvent* event);

    void paintSurface(QPainter& p);
    void paintLayer(QPainter& p);
    void paintHint(QPainter& p);
    void paintChip(QPainter& p);

    DrawingCanvasSectionArgs m_args;
    models::CanvasContent m_content;
    std::optional<QString> m_given;
    Stage m_stage = Stage::thumbnail;
    models::CanvasTool m_tool = models::CanvasTool::pen;
    quint32 m_ink = kDefaultInk;
    double m_inkWidth = kDefaultWidth;
    bool m_filled = false;
    bool m_selecting = false;
    bool m_erasing = false;
    bool m_sampling = false;
    std::optional<QString> m_selectedItemId;
    canvas::CanvasView m_view;
    double m_lastPinchScale = 1.0;
    bool m_rightHeld = false;
    bool m_panning = false;
    bool m_erasedDuringDrag = false;
    std::optional<models::CanvasStroke> m_stroke;

    // The gesture's previous focal point and pointer count; a change of
    // count moves the focal point without the fingers moving.
    QPointF m_lastFocal;
    int m_lastPointers = 0;
    QPointF m_downAt;
    Qt::MouseButton m_trackedButton = Qt::NoButton;
    bool m_chipPressed = false;
    std::optional<canvas::CollapsedCanvas::Hit> m_cardPressed;
    PointerRecogniser m_recogniser;
    canvas::StrokeCache m_cache;

    // The fill, the paper, the artboards and the finished strokes as last
    // drawn: a repaint that changes none of them (a pen move, a hover) only
    // copies it and draws the stroke in progress on top.
    struct LayerKey {
        quint64 version = 0;
        canvas::CanvasView view;
        QSize size;
        double dpr = 1;
        theme::TavrixColors colors;
        bool operator==(const LayerKey&) const = default;
    };
    quint64 m_version = 0; // counts content changes
    QImage m_layer;
    std::optional<LayerKey> m_layerKey;

    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    state::ChannelOwner m_owner = state::makeChannelOwner();
    QPointer<ProviderScope> m_scope;
    // What the last published controller carried.
    struct Published {
        models::CanvasTool tool;
        bool selecting, erasing, filled, sampling, ruled, hasStrokes, hasContent;
        double width;
        quint32 ink;
        int artboards;
        std::optional<quint32> background;
        bool operator==(const Published&) const = default;
    };
    std::optional<Published> m_published;
};

} // namespace tavrin::widgets

namespace tavrin::widgets::inspector {

// The canvas's place in the inspector's section column: the card of the
// page's canvas, saving through the page's writes. Placed by a block, it
// has no remove cross.
class CanvasSectionView : public SectionView {
    Q_OBJECT

public:
    CanvasSectionView(const SectionContext& context, QWidget* parent = nullptr);

    void setContext(const SectionContext& context) override;
    DrawingCanvasSection* section() const { return m_section; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DrawingCanvasSection* m_section = nullptr;
    std::shared_ptr<const PageWrites> m_writes;
};

SectionView* makeCanvasSectionView(const SectionContext& context, QWidget* parent);
// Gives the column's canvas place its maker.
void registerCanvasSection();

} // namespace tavrin::widgets::inspector
