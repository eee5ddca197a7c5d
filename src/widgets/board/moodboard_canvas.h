#pragma once

// The moodboard's infinite surface: the cards of the open board (the free
// board or a task's own) with their strings, pages and chrome, panned and
// zoomed, and the pointer turned into selecting, editing, moving, resizing,
// marquee selection and connecting. It holds only the gesture in progress:
// the view state is MoodboardController's, the cards come from the
// repository's streams, and every committed change goes back to the
// repository, unawaited.

#include "data/tables.h"
#include "models/board/board_layout.h"
#include "models/board/board_viewport.h"
#include "state/workspace/moodboard_state.h"
#include "theme/tavrix_colors.h"
#include "widgets/board/board_gestures.h"
#include "widgets/board/connection_painter.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/timeline/pointer_recogniser.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>

#include <optional>

namespace tavrin::widgets::board {

class BoardItemEditor;
class BoardPictures;

class MoodboardCanvas : public ConsumerWidget, private PointerListener {
    Q_OBJECT
public:
    explicit MoodboardCanvas(QWidget* parent = nullptr);
    ~MoodboardCanvas() override;

    // The input steps, as the pointer routes them (tests call them too).
    // Points are view points; `ms` is the press's time.
    void tapDown(QPointF at, qint64 ms, Qt::KeyboardModifiers modifiers);
    void tapUp(QPointF at, Qt::KeyboardModifiers modifiers);
    void panStart(QPointF at, Qt::KeyboardModifiers modifiers);
    void panUpdate(QPointF delta, QPointF at, Qt::KeyboardModifiers modifiers);
    // A cancelled drag commits like a finished one.
    void endDrag(Qt::KeyboardModifiers modifiers);
    void scroll(QPointF at, QPointF pixels, Qt::KeyboardModifiers modifiers);
    void hover(QPointF at);

    DragMode dragMode() const { return m_mode; }
    // The cards as drawn now: the stored ones with the drag's live values.
    QList<data::BoardItem> liveItems() const;
    BoardItemEditor* editor() const { return m_editor; }
    // The artboards of a task's board once its row has arrived.
    QList<models::Artboard> artboards() const;

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    // PointerListener
    void contactDown(PointerKind kind, const GesturePoint& at) override;
    void contactUp() override {}
    void contactCancel() override;
    void tapUp(const GesturePoint& at) override;
    void doubleTap(const GesturePoint&) override {}
    void longPressStart(const GesturePoint&) override {}
    void longPressMove(const GesturePoint&) override {}
    void longPressEnd() override {}
    void scaleStart(const ScaleDetails& details) override;
    void scaleUpdate(const ScaleDetails& details) override;
    void scaleEnd(QPointF velocity) override;

    state::MoodboardController& controller();
    const state::MoodboardState& view() const { return m_view; }
    void viewChanged(const state::MoodboardState& next);
    models::CanvasPoint toBoard(QPointF screen);
    std::optional<data::BoardItem> itemUnder(QPointF screen);
    void selectWithGroup(const data::BoardItem& item);
    void bringToFront(const QString& id);
    void connectTap(const std::optional<data::BoardItem>& item);
    bool snapping() const;
    data::BoardItem live(const data::BoardItem& stored) const;
    void refreshLive();
    void resetDrag();
    void fitOnce();
    void syncEditor();
    void saveEditorText(const QString& itemId, bool section, const QString& text);
    // The strings and cards under the viewport, clipped to the view rect.
    void paintLayer(QPainter& painter, const models::BoardViewport& viewport, const QRectF& viewRect);
    void paintLayerCached(QPainter& painter, const models::BoardViewport& viewport, QSizeF size);

    // Watched.
    std::optional<QString> m_openTask;
    QList<data::BoardItem> m_items; // stored, by z
    QList<data::BoardItem> m_drawOrder;
    BoardItemsById m_byId;
    QList<data::BoardConnection> m_connections;
    state::MoodboardState m_view;
    theme::TavrixColors m_colors;
    std::optional<models::BoardLayout> m_layout;
    QHash<QString, std::optional<data::TaskBlock>> m_tasks;
    std::optional<QString> m_playing;

    // The gesture in progress.
    DragMode m_mode = DragMode::none;
    QString m_dragId;
    QString m_artboardId;
    bool m_fitted = false;
    models::CanvasPoint m_originPos;
    models::BoardSize m_originSize;
    models::CanvasPoint m_delta;
    QHash<QString, models::CanvasPoint> m_groupOrigins;
    std::optional<TapPress> m_lastTap;
    std::optional<models::CanvasPoint> m_marqueeStart;
    std::optional<models::CanvasPoint> m_marqueeEnd;
    BoardItemsById m_liveById;

    // Pointer routing.
    PointerRecogniser m_recogniser;
    Qt::KeyboardModifiers m_modifiers;
    TapPress m_press;
    QPointF m_lastDrag;
    double m_lastPinch = 1;
    bool m_pinching = false;
    qint64 m_eventMs = 0;

    // The strings and cards drawn once around the view; what else than the
    // offset they depend on is in the key.
    struct LayerKey {
        quint64 version = 0;
        double scale = 0;
        std::optional<QString> selectedConnection;
        std::optional<QString> editing;
        QSizeF size;
        qreal dpr = 0;
        bool operator==(const LayerKey&) const = default;
    };
    QImage m_layer;
    models::CanvasPoint m_layerOrigin; // the board point at its top-left
    LayerKey m_layerKey;
    quint64 m_layerVersion = 0; // bumped by every change of what it shows
    double m_lastScale = 0;     // the scale of the frame before

    QPointer<ProviderScope> m_scope; // the holders the canvas was made under
    BoardItemEditor* m_editor = nullptr;
    BoardPictures* m_pictures = nullptr;
};

} // namespace tavrin::widgets::board
