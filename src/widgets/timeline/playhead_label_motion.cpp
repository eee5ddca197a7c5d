/*
 * Keeps the label's fades, resize and grow-in as start times and works out from them how it looks
 * at a given moment. show takes in the label and moves a replaced text to m_fading, advance drops
 * the texts that have faded out, and both use retarget to ease the pill to a new size. look
 * changes nothing, and paintPlayheadLabel draws what it returns. The times passed in must come
 * from one clock, as progress is measured by their differences.
 */
#include "widgets/timeline/playhead_label_motion.h"

#include "theme/tavrix_colors.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tavrin::widgets {

namespace {

QFont labelFont() { return tabularFont(10, 700); }

// A single Bezier segment from (0, 0) to (1, 1), shaped by the two control points.
QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// The new text comes in easing out; the old one goes easing in.
const QEasingCurve& easeOut()
{
    static const QEasingCurve curve = cubic(0, 0, 0.58, 1);
    return curve;
}

const QEasingCurve& easeIn()
{
    static const QEasingCurve curve = cubic(0.42, 0, 1, 1);
    return curve;
}

// Linear share of the duration that has passed, held within 0 and 1: 50 ms into a fade of 200
// gives 0.25.
double progress(qint64 ms, qint64 since, int duration)
{
    return std::clamp(double(ms - since) / duration, 0.0, 1.0);
}

QSizeF larger(QSizeF a, QSizeF b) { return QSizeF(std::max(a.width(), b.width()), std::max(a.height(), b.height())); }

} // namespace

QSizeF playheadPillSize(const QString& text)
{
    const QFontMetricsF metrics(labelFont());
    return QSizeF(metrics.horizontalAdvance(text) + 10, metrics.height() + 3);
}

// Not eased: look applies the curve, so that a text replaced halfway can hand this plain value on
// to its fade-out.
double PlayheadLabelMotion::fadeIn(qint64 ms) const
{
    return m_current ? progress(ms, m_current->since, kLabelFadeMs) : 0;
}

void PlayheadLabelMotion::show(const std::optional<PlayheadLabel>& label, qint64 ms)
{
    if (!label) {
        m_current.reset();
        m_fading.clear();
        return;
    }
    const QSizeF size = playheadPillSize(label->text);
    // The start time is put a whole fade back, which makes fadeIn 1 at once. Both ends of the
    // resize get the same size, so only the grow-in runs.
    if (!m_current) {
        // A label coming into view grows in; its text needs no fade.
        m_current = Current{label->key, label->text, size, ms - kLabelFadeMs};
        m_fading.clear();
        m_appearSince = ms;
        m_sizeFrom = m_sizeTo = size;
        m_sizeSince = ms;
        return;
    }
    // With the same key the text is replaced in place, without a fade; only the pill's size may
    // ease.
    if (m_current->key == label->key) {
        m_current->text = label->text;
        m_current->size = size;
    } else {
        // The old text goes out from the value it had reached. Replaced 50 ms after coming in, it
        // starts at 0.25 and is gone 50 ms later. Quick changes can leave several texts fading at
        // once.
        m_fading.append(Fading{m_current->text, m_current->size, ms, fadeIn(ms)});
        m_current = Current{label->key, label->text, size, ms};
    }
    retarget(ms);
}

void PlayheadLabelMotion::advance(qint64 ms)
{
    m_fading.erase(std::remove_if(m_fading.begin(), m_fading.end(),
                                  [ms](const Fading& f) { return f.from - double(ms - f.since) / kLabelFadeMs <= 0; }),
                   m_fading.end());
    // Follows the removal, because a wide text that has just gone may let the pill shrink.
    if (m_current)
        retarget(ms);
}

QSizeF PlayheadLabelMotion::targetSize(qint64) const
{
    // The texts lie over one another, so the box fits the largest.
    QSizeF size = m_current ? m_current->size : QSizeF();
    for (const Fading& f : m_fading)
        size = larger(size, f.size);
    return size;
}

QSizeF PlayheadLabelMotion::sizeAt(qint64 ms) const
{
    static const QEasingCurve outCubic(QEasingCurve::OutCubic);
    const double t = outCubic.valueForProgress(progress(ms, m_sizeSince, kLabelResizeMs));
    return m_sizeFrom + (m_sizeTo - m_sizeFrom) * t;
}

void PlayheadLabelMotion::retarget(qint64 ms)
{
    const QSizeF target = targetSize(ms);
    if (target == m_sizeTo)
        return;
    // Must come before the two lines below, as sizeAt reads the values they overwrite. Starting
    // from the size now showing avoids a jump: a pill halfway in time from 40 to 60 wide restarts
    // from 57.5, as OutCubic gives 0.875 at 0.5.
    m_sizeFrom = sizeAt(ms);
    m_sizeTo = target;
    m_sizeSince = ms;
}

bool PlayheadLabelMotion::animating(qint64 ms) const
{
    if (!m_current)
        return false;
    // A fade that has run out still counts until advance drops it, since only then can the pill be
    // retargeted to the smaller size.
    return ms - m_appearSince < kLabelAppearMs || !m_fading.isEmpty() || fadeIn(ms) < 1 ||
           ms - m_sizeSince < kLabelResizeMs;
}

PlayheadLabelLook PlayheadLabelMotion::look(qint64 ms) const
{
    PlayheadLabelLook out;
    if (!m_current)
        return out;
    for (const Fading& f : m_fading) {
        // Clamped, because a fade past its end may still be listed if advance hasn't run for this
        // time.
        const double v = std::clamp(f.from - double(ms - f.since) / kLabelFadeMs, 0.0, 1.0);
        if (v > 0)
            out.texts.append({f.text, easeIn().valueForProgress(v)});
    }
    out.texts.append({m_current->text, easeOut().valueForProgress(fadeIn(ms))});
    out.pill = sizeAt(ms);
    static const QEasingCurve outBack(QEasingCurve::OutBack);
    const double t = progress(ms, m_appearSince, kLabelAppearMs);
    out.appear = t >= 1 ? 1.0 : outBack.valueForProgress(t);
    return out;
}

void paintPlayheadLabel(QPainter& p, double x, const PlayheadLabelLook& look, const theme::TavrixColors& colors)
{
    if (look.texts.isEmpty() || look.pill.isEmpty())
        return;
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The grow-in value can pass 1, which an opacity can't, so it is clamped here. The scale below
    // uses it as it is: 0 gives 0.82, 1 gives full size, and 1.1 gives 1.018.
    p.setOpacity(p.opacity() * std::clamp(look.appear, 0.0, 1.0));
    // Grown and resized about the top centre.
    p.translate(x, 0);
    p.scale(0.82 + 0.18 * look.appear, 0.82 + 0.18 * look.appear);
    const QRectF box(-look.pill.width() / 2, 0, look.pill.width(), look.pill.height());
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(colors.playhead));
    p.drawRoundedRect(box, 4, 4);
    // While the pill is still growing a text can be wider than it, and the clip cuts off what
    // sticks out.
    p.setClipRect(box, Qt::IntersectClip);
    p.setFont(font);
    p.setPen(theme::color(colors.background));
    // Each text's opacity is multiplied with this saved value; using the painter's current one
    // would carry one text's fade into the next.
    const double base = p.opacity();
    for (const PlayheadLabelLook::Text& t : look.texts) {
        if (t.opacity <= 0)
            continue;
        p.setOpacity(base * t.opacity);
        const double width = metrics.horizontalAdvance(t.text);
        p.drawText(QPointF(-width / 2, (box.height() - metrics.height()) / 2 + metrics.ascent()), t.text);
    }
    p.restore();
}

} // namespace tavrin::widgets
