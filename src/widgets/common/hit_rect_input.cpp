/*
 * Decides per mouse button whether a press belongs to the widget, and leaves the tapping itself to
 * HitRects. press() notes a taken button in m_taken and an arming one in m_armedBy; release()
 * reads both, so the two must be fed in the order the events arrive.
 */
#include "widgets/common/hit_rect_input.h"

#include <QMouseEvent>

namespace tavrin::widgets {

bool HitRectInput::takes(QMouseEvent* event) const
{
    if (!m_rules.leavesMisses)
        return true;
    if (!(m_rules.buttons & event->button()))
        return false;
    // A control with just a tooltip still takes the press, so the parent does not act on it.
    const HitRect* h = at(event->position());
    return h && (h->onTap || !h->tooltip.isEmpty());
}

bool HitRectInput::press(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (!takes(event)) {
        // Its release belongs to whoever takes the press.
        m_taken &= ~button;
        // The release of this button's earlier press has not come; the old arm is dropped so that
        // it cannot tap later.
        if (m_armedBy == button) {
            m_armedBy = Qt::NoButton;
            HitRects::cancel();
        }
        event->ignore();
        return false;
    }
    event->accept();
    m_taken |= button;
    if (m_rules.buttons & button) {
        const HitRect* h = at(event->position());
        if (h && running(h->key))
            HitRects::cancel();
        else
            HitRects::press(event->position());
        m_armedBy = button;
    }
    return true;
}

bool HitRectInput::release(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (!(m_taken & button)) {
        event->ignore();
        return false;
    }
    event->accept();
    m_taken &= ~button;
    // Another button's release is accepted but leaves the armed control armed.
    if (button != m_armedBy)
        return false;
    m_armedBy = Qt::NoButton;
    // The call may have started between the press and this release.
    if (running(pressed())) {
        HitRects::cancel();
        return false;
    }
    // Last: the tap may lay the widget out again.
    return HitRects::release(event->position());
}

void HitRectInput::cancel()
{
    HitRects::cancel();
    m_armedBy = Qt::NoButton;
}

void HitRectInput::setRunning(const QString& key, bool running)
{
    if (running)
        m_running.insert(key);
    else
        m_running.remove(key);
}

} // namespace tavrin::widgets
