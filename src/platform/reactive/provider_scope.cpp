#include "platform/reactive/provider_scope.h"

#include <QCoreApplication>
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

} // namespace

ProviderScope::ProviderScope(std::vector<Override> overrides, QObject* parent)
    : QObject(parent), m_container(std::move(overrides))
{
}

ProviderScope::~ProviderScope() = default;

ProviderScope& ProviderScope::of(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        if (auto* scope = qobject_cast<ProviderScope*>(const_cast<QObject*>(o)))
            return *scope;
        if (auto* scope = o->findChild<ProviderScope*>(QString(), Qt::FindDirectChildrenOnly))
            return *scope;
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
