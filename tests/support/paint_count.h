#pragma once

// Counts the paint events of the widgets it watches (install it as their
// event filter).

#include <QEvent>
#include <QObject>

namespace tavrin::test {

class PaintCount : public QObject {
    Q_OBJECT

public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace tavrin::test
