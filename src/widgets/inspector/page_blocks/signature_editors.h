#pragma once

// The two signature blocks: a line to sign on paper with a date line, and a
// small pad the user signs on with the pointer, its strokes kept in the
// block's body in the sketch canvas's stroke form.

#include "models/board/canvas_content.h"
#include "widgets/inspector/page_blocks/painted_editor.h"

#include <optional>

namespace tavrin::widgets::page_blocks {

class GhostButton;

namespace signature {
inline constexpr int kPadWidth = 260;
inline constexpr int kPadHeight = 90;
// Blank text, text that is not JSON, or JSON of the wrong shape: none.
QList<models::CanvasStroke> read(const QString& body);
// None: the empty text.
QString write(const QList<models::CanvasStroke>& strokes);
// The strokes: a dot for one point, else a round-capped polyline.
void paintStrokes(QPainter& p, const QList<models::CanvasStroke>& strokes);
// The whole pad at its own size: background, hint, strokes, baseline.
void paintPad(QPainter& p, const theme::TavrixColors& colors, const QList<models::CanvasStroke>& strokes,
              const QFont& hintFont);
} // namespace signature

class SignatureLine : public PaintedEditor {
    Q_OBJECT

public:
    SignatureLine(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~SignatureLine() override;
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;
    BlockField* nameField() const { return m_name; }
    // The two columns' widths in a row that wide.
    static std::pair<double, double> columns(double width);

protected:
    int arrange(int width, bool apply) const override;
    void restyle() override;
    void paintEvent(QPaintEvent*) override;

private:
    BlockField* m_name;
};

class SignaturePad;

// The pad itself: 260 by 90, drawn on by drags.
class SignatureSurface : public QWidget {
    Q_OBJECT

public:
    explicit SignatureSurface(SignaturePad* pad);
    QSize sizeHint() const override { return {signature::kPadWidth, signature::kPadHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    SignaturePad* m_pad;
};

class SignaturePad : public PaintedEditor {
    Q_OBJECT

public:
    SignaturePad(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);
    ~SignaturePad() override;
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    const QList<models::CanvasStroke>& strokes() const { return m_strokes; }
    const std::optional<models::CanvasStroke>& drawing() const { return m_drawing; }
    SignatureSurface* surface() const { return m_surface; }
    BlockField* nameField() const { return m_name; }
    GhostButton* clearButton() const { return m_clear; }

    // The drag gestures, in pad coordinates.
    void strokeStart(QPointF at);
    void strokeMove(QPointF at);
    void strokeEnd();
    void clear();

protected:
    int arrange(int width, bool apply) const override;
    void restyle() override;

private:
    void commit();

    QList<models::CanvasStroke> m_strokes;
    std::optional<models::CanvasStroke> m_drawing;
    SignatureSurface* m_surface;
    BlockField* m_name;
    GhostButton* m_clear;
};

} // namespace tavrin::widgets::page_blocks
