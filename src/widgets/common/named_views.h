#pragma once

// Views that other parts of the app provide, found by name. The home screen
// asks for "TimelineCanvas", "HeroPanel", "InspectorPanel" and the rest; a
// part registers a maker under that name, and until one does, the screen
// shows a quiet placeholder of that name in its place.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tavrin::widgets {

struct ViewArgs {
    QString key;               // the view's identity, e.g. "bottom-inspector-" + id
    QString taskId;            // the task the view is about, when there is one
    QStringList ids;           // the selected ids, for the multi-selection pane
    int page = 1;              // the canvas page
    double height = 0;         // the height the view is given (the dashboard)
};

using ViewMaker = std::function<QWidget*(const ViewArgs& args, QWidget* parent)>;

// Replaces the maker of that name (null removes it); the previous one.
ViewMaker registerView(const QString& name, ViewMaker maker);
bool hasView(const QString& name);
// The registered view, or a placeholder named after it (object name = name).
QWidget* makeView(const QString& name, const ViewArgs& args, QWidget* parent);

} // namespace tavrin::widgets
