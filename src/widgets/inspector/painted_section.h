#pragma once

// The common body of the inspector's painted task sections: a layout pass
// that lists what to draw and the hit rects of the controls, taps and
// tooltips over those rects, and the providers the section watches. A
// section whose height changes asks its column to place it again.

#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/hit_rect_input.h"
#include "widgets/inspector/inspector_sections.h"
#include "widgets/theme/icon_font.h"

#include <QList>
#include <QPlainTextEdit>
#include <QRectF>
#include <QTimer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin::widgets::inspector {

// Glyphs of the sections beyond the app's named set, by codepoint.
namespace section_glyph {
constexpr Glyph addComment = Glyph(0xe266);
constexpr Glyph bookmark = Glyph(0xe866);
constexpr Glyph dashboard = Glyph(0xe871);
constexpr Glyph history = Glyph(0xe889);
constexpr Glyph openInFull = Glyph(0xf1ce);
constexpr Glyph playlistCheck = Glyph(0xe065);
constexpr Glyph repeat = Glyph(0xe040);
constexpr Glyph schedule = Glyph(0xe8b5);
constexpr Glyph timelapse = Glyph(0xe422);
constexpr Glyph visibilityOff = Glyph(0xe8f5);
} // namespace section_glyph

class PaintedSection : public SectionView {
    Q_OBJECT

public:
    explicit PaintedSection(const SectionContext& context, QWidget* parent = nullptr);

    // The pointer rests this long on a control before its tooltip shows.
    static constexpr int kTipDelayMs = 400;

    using Hit = HitRect;

    void setContext(const SectionContext& context) override;
    const SectionContext& context() const { return m_context; }

    // The controls as laid out now.
    const QList<Hit>& hits() const { return m_hits.all(); }
    const Hit* hit(const QString& key) const { return m_hits.find(key); }
    // Runs a control's tap as a click would; false when it has none.
    bool tap(const QString& key) { return m_hits.tap(key); }
    QString tooltipOf(const QString& key) const;
    // Reads the providers and lays out again now.
    void refreshNow();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    // Reads what the section shows (watching providers); called in a
    // build pass before every layout after a change.
    virtual void pull() {}
    // Lists the paint steps and hits for the width; returns the height.
    virtual double layOut(double width) = 0;
    // After a new context; pull and layout follow when redrawsFor says so.
    virtual void contextChanged(const SectionContext& previous) { Q_UNUSED(previous); }
    // Whether what the section reads differs from the previous context's:
    // the panel hands every section a new one whenever the task changes.
    virtual bool redrawsFor(const SectionContext& previous) const
    {
        Q_UNUSED(previous);
        return true;
    }
    // The context's look and key, which every section reads.
    bool sameFrame(const SectionContext& previous) const
    {
        return previous.key == m_context.key && previous.placed == m_context.placed &&
               previous.contentScale == m_context.contentScale && previous.task.id == m_context.task.id;
    }

    template <typename P>
    typename P::Value watch(const P& provider)
    {
        return m_ref.watch(provider);
    }
    ProviderContainer* container();

    void addHit(const QString& key, const QRectF& rect, QString tooltip, std::function<void()> onTap);
    // The caps title with its count and a close button that hides `section`
    // from the page; returns the height it takes.
    double layOutHeader(double width, const QString& label, const QString& count, const QString& hideTip,
                        models::PageSection section);
    // A step drawn only when the repainted area meets its bounds.
    void paintWith(std::function<void(QPainter&)> step, QRectF bounds = {})
    {
        m_paint.push_back({bounds, std::move(step)});
    }
    // The pointer is over the rect (as of the last layout).
    bool pointerIn(const QRectF& rect) const { return m_hoverPos && rect.contains(*m_hoverPos); }
    const theme::TavrixColors& colors() const { return m_colors; }
    // Lays out at the current width; a new height asks the column to place
    // the sections again.
    void relayout();
    void requestRefresh();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layOutAt(double width);
    void showTip();

    SectionContext m_context;
    WidgetRef m_ref;
    theme::TavrixColors m_colors;
    HitRectInput m_hits;
    struct Step {
        QRectF bounds;
        std::function<void(QPainter&)> draw;
    };
    std::vector<Step> m_paint;
    std::optional<QPointF> m_hoverPos;
    double m_laidWidth = -1;
    int m_height = 0;
    QString m_hover;
    bool m_refreshQueued = false;
    QTimer* m_tipTimer = nullptr;
};

// A multi-line field where Enter submits and Shift+Enter breaks the line;
// it also reports losing focus.
class SubmitTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit SubmitTextEdit(QWidget* parent = nullptr);
    std::function<void()> onSubmit;
    std::function<void()> onFocusOut;
    // Lines shown before it scrolls; the height follows the text.
    void setLineRange(int least, int most);
    int wantedHeight() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_least = 1;
    int m_most = 4;
};

// ---- drawing helpers shared by the sections ----

// A rounded tick box; filled with the accent and a check when done.
void paintTickBox(QPainter& p, const QRectF& box, bool done, const theme::TavrixColors& c, double radius = 4.5,
                  double border = 1.4);
// Dark or light ink over the accent by its luminance.
QColor checkInk(quint32 accent);
void paintGlyphAt(QPainter& p, const QPointF& centre, double size, Glyph glyph, const QColor& color);
// A header line: caps label, an optional count, a close control at the right.
double textWidthOf(const QString& text, const QFont& font);
QString elided(const QString& text, const QFont& font, double width);

} // namespace tavrin::widgets::inspector
