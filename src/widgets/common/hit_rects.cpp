/*
 * Finds controls in the list that the last layout filled and runs their taps. A press is kept as a
 * key and not as a pointer, so release() can look the control up again after the list was rebuilt
 * in between.
 */
#include "widgets/common/hit_rects.h"

#include <QStringList>

#include <utility>

namespace tavrin::widgets {

QStringList HitRects::keys() const
{
    QStringList out;
    out.reserve(m_hits.size());
    for (const HitRect& h : m_hits)
        out.append(h.key);
    return out;
}

const HitRect* HitRects::find(const QString& key) const
{
    // The first match wins here while at() prefers the last, so keys need to be unique.
    for (const HitRect& h : m_hits)
        if (h.key == key)
            return &h;
    return nullptr;
}

const HitRect* HitRects::at(QPointF pos) const
{
    for (auto it = m_hits.crbegin(); it != m_hits.crend(); ++it)
        if (it->rect.contains(pos))
            return &*it;
    return nullptr;
}

bool HitRects::activeAt(QPointF pos) const
{
    const HitRect* h = at(pos);
    return h && h->onTap;
}

bool HitRects::tap(const QString& key) const
{
    const HitRect* h = find(key);
    if (!h || !h->onTap)
        return false;
    // The tap may lay the widget out again, and with it this list: run a copy.
    const std::function<void()> run = h->onTap;
    run();
    return true;
}

void HitRects::press(QPointF pos)
{
    const HitRect* h = at(pos);
    // An inactive control on top stores an empty key, so the press does not fall through to a
    // control beneath it.
    m_pressed = h && h->onTap ? h->key : QString();
}

bool HitRects::release(QPointF pos)
{
    // Emptied before the tap runs, so a tap that starts a new press is not overwritten.
    const QString pressed = std::exchange(m_pressed, QString());
    if (pressed.isEmpty())
        return false;
    const HitRect* h = find(pressed);
    return h && h->rect.contains(pos) && tap(pressed);
}

} // namespace tavrin::widgets
