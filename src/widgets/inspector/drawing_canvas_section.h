#pragma once

// The freehand sketch canvas of a task page. On the page it is the card
// (thumbnail stage) whose tap opens the canvas in the top pane; there, full
// screen (edit stage), it is one painted surface: the fill, the paper, and
// the content layer drawn through one transform (pan, then zoom) under the
// hint and the zoom chip. Pens, shapes, the eraser and the eyedropper work
// on it; a right drag pans, a scroll or a pinch zooms. Texts, pictures,
// videos and audio clips lie in the content layer as painted views (only a
// text being edited hosts a live field); artboards lie under the strokes.
// After each saving change the whole canvas goes to the owner as JSON text
// (none when empty); the section never writes itself. The tool bar drives
// it through the canvas controller it publishes.

#include "models/board/canvas_content.h"
#include "state/workspace/toolbar_channels.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/inspector/canvas/canvas_layer.h"
#include "widgets/inspector/canvas/canvas_rules.h"
#include "widgets/inspector/canvas/collapsed_canvas.h"
#include "widgets/inspector/canvas/item_views.h"
#include "widgets/inspector/canvas/stroke_cache.h"
#include "widgets/inspector/inspector_sections.h"
#include "widgets/timeline/pointer_recogniser.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

namespace tavrin {
class ProviderScope;
}

namespace tavrin::widgets::canvas {
class CanvasAudioView;
class CanvasVideoView;
class TextItemEditor;
} // namespace tavrin::widgets::canvas

namespace tavrin::widgets {

struct DrawingCanvasSectionArgs {
    std::optional<QString> canvasJson; // as stored; unreadable text is the empty canvas
    // The whole canvas after each saving change, none when it is empty.
    std::function<void(std::optional<QString>)> onChanged;
    bool fullScreen = false; // the canvas pane: fills its parent and edits
    // How far down the owner's own chrome (the pane's title) covers the
    // canvas; new items are placed below it.
    double coveredTop = 0;
    bool editable = true;    // false: the card neither opens nor removes
    std::function<void()> onClose;          // "Done" in the canvas pane
    std::function<void()> onOpen;           // the card's tap
    std::function<void()> onRemoveFromPage; // the card's cross
    // Playback positions, stored without an undo step (a playing clip
    // reports every 3 s); none: they go to onChanged.
    std::function<void(std::optional<QString>)> onPlayback;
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
    const std::optional<QString>& selectedItemId() const { return m_selectedItemId; }
    // The toolbar is faded out (a canvas with a video, left alone 2.5 s).
    bool idle() const { return m_idle; }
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
    void setBackground(std::optional<quint32> argb);
    void togglePaper();
    void addArtboard();
    void rotateLastArtboard();
    void removeLastArtboard();
    // A new empty text at the next spot, selected for typing; saved with
    // its first text.
    void addText();
    // The file dialog, then one item per picked file (one save).
    void addImages();
    void addVideo();
    void addAudio();
    // What the dialog's answer makes; tests call it directly.
    void addPicked(canvas::ItemKind kind, const QStringList& paths);
    // The card's eye: the canvas in or out of the PDF.
    void toggleFrameHidden();
    // Pointer activity: shows the chrome and starts the 2.5 s idle timer
    // while a video is on a full-screen canvas.
    void markActivity();

    // What the item views report.
    void selectItem(const QString& id);
    void moveItem(const QString& id, models::CanvasPoint to);
    void resizeItem(const QString& id, QSizeF size);
    void changeText(const QString& id, const QString& text);
    void reportPosition(const QString& id, qint64 ms);
    void deleteItem(const QString& id);
    void editText(const QString& id);
    void bringToFront(const QString& id);

    // The items as laid out now, and the parts of their views.
    canvas::ItemLayout itemLayout() const;
    std::optional<canvas::ItemHit> itemAt(QPointF surface) const;
    canvas::TextItemEditor* textEditor() const;
    canvas::CanvasVideoView* videoView(const QString& id) const { return m_videos.value(id); }
    canvas::CanvasAudioView* audioView(const QString& id) const { return m_audios.value(id); }
    // The chip's tap: zoom 1, pan (0, 0).
    void resetView();
    state::CanvasToolbarController toolbarController() const;
    // The card of the thumbnail stage.
    canvas::CollapsedCanvas card() const;
    // A large draw of the layer is still on the drawing threads; finishing
    // waits for it (benchmarks and tests).
    bool layerPending() const { return m_layer->pending(); }
    void finishLayer() { m_layer->finish(); }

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
    // A press on an item's view (surface coordinates), its drag and its end;
    // the mouse and the recogniser route here while a press is on an item.
    bool itemPress(QPointF at);
    void itemDrag(QPointF at);
    void itemRelease(bool tapped);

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

    // The next item spot, moved down out from under the owner's chrome.
    models::CanvasPoint spotClearOfChrome(models::CanvasPoint spot) const;
    void replaceContent(models::CanvasContent content);
    void commit();
    void commitPlayback();
    // After a content or mode change: the media views follow the items, the
    // live field the text being edited.
    void syncItems();
    void syncMedia();
    void syncEditor();
    void placeEditor();
    void retireMedia(bool now);
    canvas::ItemLive itemLive() const;
    // Repaints, and in the edit stage publishes a fresh controller when
    // anything it carries changed.
    void changed();
    void publishToolbar();
    void withdrawToolbar();
    void refreshCursor();
    bool handleTouch(QEvent* event);

    void paintSurface(QPainter& p);
    canvas::LayerScene layerScene() const;
    void paintItemViews(QPainter& p);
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

    // The item under the current press and its live drag or resize.
    struct ItemPressState {
        canvas::ItemHit hit;
        bool dragging = false; // began on the selected item: moves it
        bool moved = false;
        QPointF last;          // surface
        QPointF offset;        // canvas units
        QSizeF resize;
    };
    std::optional<ItemPressState> m_itemPress;
    QPointer<canvas::TextItemEditor> m_editor;
    QHash<QString, canvas::CanvasVideoView*> m_videos;
    QHash<QString, canvas::CanvasAudioView*> m_audios;
    QTimer m_spin; // turns the loading indicators
    QElapsedTimer m_spinClock;
    bool m_syncing = false;
    // Texts handed to the owner and not yet back from the store: their
    // echo never replaces what was drawn since.
    QList<std::optional<QString>> m_inFlight;
    QTimer m_idleTimer;
    bool m_idle = false;

    // The fill, the paper, the artboards and the finished strokes, kept
    // between frames.
    canvas::CanvasLayer* m_layer = nullptr;

    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    state::ChannelOwner m_owner = state::makeChannelOwner();
    QPointer<ProviderScope> m_scope;
    // What the last published controller carried.
    struct Published {
        models::CanvasTool tool;
        bool selecting, erasing, filled, sampling, ruled, hasStrokes, hasContent, idle;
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
