/*
 * Passes the container's lifetime calls on to its graph; the destructor logs a failed disposal
 * instead of throwing, such as the BadState raised while a holder is still building.
 */
#include "platform/reactive/provider_container.h"

#include "platform/base/debug_log.h"

namespace tavrin {

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : m_graph(std::make_unique<reactive_detail::Graph>(overrides))
{
}

ProviderContainer::~ProviderContainer()
{
    try {
        dispose();
    } catch (...) {
        debugLine(QStringLiteral("Disposing the provider container"), std::current_exception());
    }
}

void ProviderContainer::dispose()
{
    m_graph->dispose();
}

bool ProviderContainer::isDisposed() const
{
    return m_graph->isDisposed();
}

} // namespace tavrin
