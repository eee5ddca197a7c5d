#pragma once

// The mouse side of a painted widget's controls: which presses the widget
// takes, which it leaves to its parent, and when a press taps. A widget
// routes its press and release events here and keeps no press state of
// its own, so every painted control follows the same rules:
// - only the counted buttons arm a control;
// - a press the widget did not take leaves its release to the widget that
//   took it, and a press it took keeps its release, wherever it lands;
// - a release off the pressed control, or a cancel, taps nothing and ends
//   the press;
// - a control whose call is still running ignores presses.
// A tap runs from the release (HitRects), after the state is settled, as it
// may lay the widget out again or close it.

#include "widgets/common/hit_rects.h"

#include <QSet>
#include <QString>
#include <Qt>

class QMouseEvent;

namespace tavrin::widgets {

struct HitRectRules {
    // The buttons that press a control.
    Qt::MouseButtons buttons = Qt::AllButtons;
    // A press off the controls (or by another button) is left to the parent,
    // as on a tile whose frame selects and carries it; otherwise the widget
    // takes every press, so nothing under it hears one.
    bool leavesMisses = false;
};

class HitRectInput : public HitRects {
public:
    explicit HitRectInput(HitRectRules rules = {}) : m_rules(rules) {}

    // Accepts the press when the widget takes it, else ignores it so that it
    // goes on to the parent; true when taken.
    bool press(QMouseEvent* event);
    // Accepts the release of a press the widget took, else ignores it; true
    // when the release tapped the pressed control.
    bool release(QMouseEvent* event);
    // Ends the press without a tap; its release, if one comes, is still the
    // widget's and taps nothing.
    void cancel();

    // While a control's call runs, presses on it arm nothing and it taps nothing.
    void setRunning(const QString& key, bool running);
    bool running(const QString& key) const { return m_running.contains(key); }

private:
    // Whether a press there is the widget's (a control that taps or says something).
    bool takes(QMouseEvent* event) const;

    HitRectRules m_rules;
    Qt::MouseButtons m_taken = Qt::NoButton;
    Qt::MouseButton m_armedBy = Qt::NoButton;
    QSet<QString> m_running;
};

} // namespace tavrin::widgets
