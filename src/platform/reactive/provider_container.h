#pragma once

#include "platform/reactive/provider_graph.h"

#include <memory>
#include <vector>

namespace tavrin {

// Owns the values of providers. Values are built on first read and kept
// (auto-dispose ones only while something watches or listens to them); a
// changed value marks what watched it, which builds again on its next read,
// or at once when something listens to it. Overrides replace providers for
// this container only. Everything runs on the UI thread.
class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // The value (building it when needed); rethrows a builder's failure.
    template <typename P>
    typename P::Value read(const P& provider)
    {
        return reactive_detail::readValue(*m_graph, provider);
    }

    // Calls onChange on every change until the subscription is dropped, and
    // keeps an auto-dispose provider alive meanwhile. onChange takes (next),
    // (prev, next) or (const std::optional<V>& prev, next); it is called
    // after the change that caused it has settled, never inside a build.
    template <typename P, typename F>
    [[nodiscard]] Subscription listen(const P& provider, F onChange, ListenOptions options = {})
    {
        auto [node, id] = reactive_detail::addListenerTo(*m_graph, provider, std::move(onChange), std::move(options),
                                                         nullptr);
        std::weak_ptr<reactive_detail::NodeBase> weak = node->weak_from_this();
        return Subscription([weak, id = id] {
            if (auto n = weak.lock(); n && !n->disposed)
                n->graph->removeSubscriber(*n, id);
        });
    }

    // Drops the value (its dispose callbacks run now); it builds again when
    // next read, at once when it is listened to. A family invalidates every
    // member.
    template <typename P>
    void invalidate(const P& provider)
    {
        m_graph->checkUsable();
        reactive_detail::invalidateIn(*m_graph, provider);
    }

    template <typename P>
    typename P::Value refresh(const P& provider)
    {
        reactive_detail::Graph::Scope scope(*m_graph);
        invalidate(provider);
        return read(provider);
    }

    // Whether the provider currently has a value in this container.
    template <typename P>
    bool exists(const P& provider) const
    {
        return m_graph->find(reactive_detail::Access::key(provider)) != nullptr;
    }

    // Disposes every value, dependents before what they depend on; each
    // dispose callback runs once. Later reads throw BadState.
    void dispose();
    bool isDisposed() const;

private:
    std::unique_ptr<reactive_detail::Graph> m_graph;
};

} // namespace tavrin
