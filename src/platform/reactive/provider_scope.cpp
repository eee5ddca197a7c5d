#include "platform/reactive/provider_scope.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

namespace tavrin {
namespace {

QPointer<ProviderScope>& installed()
{
    static QPointer<ProviderScope> scope;
    return scope;
}

QPointer<ProviderScope>& fallback()
{
    static QPointer<ProviderScope> scope;
    return scope;
}

// The object each scope was made under. Looking a scope up among an
// object's children would cost a pass over them for every widget made
// under a parent with thousands of children (a table's cells).
QHash<const QObject*, ProviderScope*>& scopesByParent()
{
    static QHash<const QObject*, ProviderScope*> scopes;
    return scopes;
}

} // namespace

ProviderScope::ProviderScope(std::vector<Override> overrides, QObject* parent)
    : QObject(parent), m_container(std::move(overrides))
{
    if (parent)
        scopesByParent().insert(parent, this);
}

ProviderScope::~ProviderScope()
{
    for (auto it = scopesByParent().begin(); it != scopesByParent().end();) {
        if (it.value() == this)
            it = scopesByParent().erase(it);
        else
            ++it;
    }
}

ProviderScope& ProviderScope::of(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        if (auto* scope = qobject_cast<ProviderScope*>(const_cast<QObject*>(o)))
            return *scope;
        const auto found = scopesByParent().constFind(o);
        if (found != scopesByParent().constEnd() && found.value()->parent() == o)
            return *found.value();
    }
    return app();
}

ProviderScope& ProviderScope::app()
{
    if (auto* scope = installed().data())
        return *scope;
    auto& plain = fallback();
    if (!plain) {
        // Owned by the application object when there is one; it goes with it.
        plain = new ProviderScope({}, QCoreApplication::instance());
    }
    return *plain;
}

void ProviderScope::setApp(ProviderScope* scope)
{
    installed() = scope;
}

} // namespace tavrin
