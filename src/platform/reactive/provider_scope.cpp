#include "platform/reactive/provider_scope.h"

#include <QCoreApplication>
#include <QList>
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

// Every scope alive, oldest first. There are a handful, so asking each for
// its parent is cheap, where a search among an object's children costs a
// pass over them for every widget made under a parent with thousands of
// children (a table's cells).
QList<ProviderScope*>& liveScopes()
{
    static QList<ProviderScope*> scopes;
    return scopes;
}

} // namespace

ProviderScope::ProviderScope(std::vector<Override> overrides, QObject* parent)
    : QObject(parent), m_container(std::move(overrides))
{
    liveScopes().append(this);
}

ProviderScope::~ProviderScope() { liveScopes().removeOne(this); }

ProviderScope& ProviderScope::of(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        if (auto* scope = qobject_cast<ProviderScope*>(const_cast<QObject*>(o)))
            return *scope;
        for (ProviderScope* scope : std::as_const(liveScopes())) {
            if (scope->parent() == o)
                return *scope;
        }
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
