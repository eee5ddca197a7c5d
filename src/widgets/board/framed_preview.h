#pragma once

// A task's board inside the inspector as a pannable, zoomable picture in a
// fixed-height frame. Whatever the frame shows when a drag, pinch or scroll
// ends becomes the board's crop for the PDF; the header's buttons hide the
// board from the PDF, frame all of it, open it full screen and close the
// preview. The arithmetic of the frame is kept apart so it is tested
// without widgets.

#include "models/board/board_item.h"
#include "models/board/board_layout.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/theme/icon_font.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <optional>

namespace tavrin::widgets::board {

class BoardSurface;

// Maps a child point c (board point minus the content's corner) to the
// frame point translation + scale x c.
struct PreviewTransform {
    double scale = 1;
    QPointF translation;

    bool operator==(const PreviewTransform&) const = default;
};

inline constexpr double kPreviewMinScale = 0.02;
inline constexpr double kPreviewMaxScale = 40;

// The crop (or the whole content when there is none) as large as fits in
// the frame's inside and centred; none for a size or target with nothing
// in it.
std::optional<PreviewTransform> framedTransform(QSizeF inside, const models::BoardRect& content,
                                                const std::optional<models::CropRect>& crop);
// What the frame shows, in board units; none when it cannot be said.
std::optional<models::BoardRect> visibleBoardRect(QSizeF inside, const models::BoardRect& content,
                                                  const PreviewTransform& transform);
// Zoomed by `factor` about the frame point `at`, the scale kept in range.
PreviewTransform zoomedTransform(const PreviewTransform& transform, QPointF at, double factor);

struct FramedPreviewParams {
    models::BoardRect content; // what the surface covers
    models::ContentFrame frame;
    std::function<void(const models::ContentFrame&)> onChanged;
    std::function<void()> onOpen;
    std::function<void()> onDone;
    QString label;
    int height = 260;
    bool editable = true;
};

// One small round button of the header.
class PreviewButton : public QWidget {
    Q_OBJECT
public:
    PreviewButton(QWidget* parent = nullptr);
    void set(Glyph glyph, const QString& tooltip, bool active, bool enabled, std::function<void()> onTap,
             const theme::TavrixColors& colors);
    bool isActive() const { return m_active; }
    bool isUsable() const { return m_enabled; }
    QSize sizeHint() const override { return {21, 19}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    Glyph m_glyph = Glyph(0);
    bool m_active = false;
    bool m_enabled = true;
    bool m_pressed = false;
    std::function<void()> m_onTap;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    QTimer m_tipDelay;
};

// The frame's inside: the surface drawn under the transform.
class PreviewViewer : public QWidget {
    Q_OBJECT
public:
    PreviewViewer(BoardSurface* surface, QWidget* parent = nullptr);
    const PreviewTransform& transform() const { return m_transform; }
    void setTransform(const PreviewTransform& transform);
    void setLook(const theme::TavrixColors& colors, bool dimmed);

    std::function<void()> onInteractionEnd;
    std::function<void(QSize)> onResized;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    BoardSurface* m_surface;
    PreviewTransform m_transform;
    // The board drawn once at the present scale: a pan only moves it.
    QImage m_cache;
    double m_cacheScale = 0;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    bool m_dimmed = false;
    std::optional<QPointF> m_dragFrom;
    QTimer m_scrollEnd; // a scroll zoom ends once the wheel rests
};

class FramedPreview : public ConsumerWidget {
    Q_OBJECT
public:
    // Takes the surface over.
    FramedPreview(BoardSurface* surface, FramedPreviewParams params, QWidget* parent = nullptr);

    // The stored frame as it comes back; not applied again.
    void setFrame(const models::ContentFrame& frame);
    const models::ContentFrame& frame() const { return m_params.frame; }
    PreviewViewer* viewer() const { return m_viewer; }
    PreviewButton* button(int index) const { return m_buttons[index]; }
    // Header, gap, frame, gap, hint.
    int preferredHeight() const;
    QSize sizeHint() const override;

    // The steps the buttons and the viewer take (tests call them too).
    void applyFrame();
    void commitFrame();
    void fitAll();
    void toggleHidden();

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();
    void refreshButtons();

    FramedPreviewParams m_params;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
    BoardSurface* m_surface;
    PreviewViewer* m_viewer;
    PreviewButton* m_buttons[4];
    std::optional<QSize> m_lastSize;
    bool m_fitPending = false; // fit the whole content until the cleared frame comes back
};

} // namespace tavrin::widgets::board
