/*
 * Maps names to view makers and builds views from them. makeView asks the maker registered for the
 * name and falls back to a labelled placeholder, so it always returns a widget.
 */
#include "widgets/common/named_views.h"

#include <QHash>
#include <QPainter>
#include <QWidget>

namespace tavrin::widgets {

namespace {

QHash<QString, ViewMaker>& makers()
{
    // Built on first use, so a registration made during static initialisation also finds a ready
    // map.
    static QHash<QString, ViewMaker> map;
    return map;
}

// Stands where a view will go; draws nothing but its faint name.
class Placeholder : public QWidget {
    Q_OBJECT

public:
    Placeholder(const QString& name, QWidget* parent) : QWidget(parent)
    {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QColor ink = palette().color(QPalette::PlaceholderText);
        ink.setAlphaF(0.35f);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, objectName());
    }
};

} // namespace

ViewMaker registerView(const QString& name, ViewMaker maker)
{
    ViewMaker previous = makers().value(name);
    if (maker)
        makers().insert(name, std::move(maker));
    else
        makers().remove(name);
    return previous;
}

bool hasView(const QString& name)
{
    return makers().contains(name);
}

QWidget* makeView(const QString& name, const ViewArgs& args, QWidget* parent)
{
    // Holding a copy keeps the maker intact if it changes the registry while running. A maker that
    // returns null also leads to the placeholder.
    if (const ViewMaker maker = makers().value(name))
        if (QWidget* view = maker(args, parent))
            return view;
    return new Placeholder(name, parent);
}

} // namespace tavrin::widgets

#include "named_views.moc"
