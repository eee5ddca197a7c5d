#pragma once

// Counts the paint events of the widgets it watches, or keeps their
// regions (install it as their event filter).

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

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

class PaintRegions : public QObject {
    Q_OBJECT

public:
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

} // namespace tavrin::test
