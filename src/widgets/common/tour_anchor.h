#pragma once

// Tells the product tour where one of its targets is on screen: while the
// tour runs, the target widget's rectangle in global coordinates is kept in
// tourAnchorsProvider after every move or resize.

#include "platform/reactive/reactive.h"
#include "state/workspace/shell_state.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>

class QWidget;

namespace tavrin::widgets {

class TourAnchor : public QObject {
    Q_OBJECT

public:
    // Lives as long as the widget (its child).
    TourAnchor(state::TourTarget target, QWidget* widget);

    // Measures now, when the tour runs.
    void measure();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();

    state::TourTarget m_target;
    QPointer<QWidget> m_widget;
    std::optional<QRectF> m_last;
    std::optional<Subscription> m_running;
    bool m_queued = false;
};

} // namespace tavrin::widgets
