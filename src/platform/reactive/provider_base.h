#pragma once

// Shared parts of the provider classes. Call sites include
// "platform/reactive/reactive.h".

#include "platform/reactive/provider_graph.h"

#include <functional>

namespace tavrin {

template <typename P, typename F>
class Selected;

namespace reactive_detail {

struct FromKey {};

// Makes a node that runs `compute`.
template <typename T>
class ComputeMaker final : public NodeMaker {
public:
    explicit ComputeMaker(std::function<T(Ref&)> compute) : m_compute(std::move(compute)) {}
    std::shared_ptr<NodeBase> make(const Key& key) const override
    {
        return std::make_shared<ValueNode<T>>(key, m_compute);
    }

private:
    std::function<T(Ref&)> m_compute;
};

// Makes the node of one family member: `compute` with the member's argument.
template <typename T, typename Arg>
class FamilyComputeMaker final : public NodeMaker {
public:
    explicit FamilyComputeMaker(std::function<T(Ref&, const Arg&)> compute) : m_compute(std::move(compute)) {}
    std::shared_ptr<NodeBase> make(const Key& key) const override
    {
        return std::make_shared<ValueNode<T>>(
            key, [compute = m_compute, arg = argOf<Arg>(key)](Ref& ref) { return compute(ref, arg); });
    }

private:
    std::function<T(Ref&, const Arg&)> m_compute;
};

template <typename T>
std::shared_ptr<const NodeMaker> constantMaker(T value)
{
    return std::make_shared<ComputeMaker<T>>([value = std::move(value)](Ref&) { return value; });
}

// A single provider, or one member of a family. V is both the node's value
// type and what a read gives.
template <typename Derived, typename V>
class ProviderBase {
public:
    using Value = V;

    QString name() const { return m_key.name(); }

    // The same provider, disposed when nothing watches or listens to it.
    Derived autoDispose() const { return Derived(FromKey{}, m_key.withAutoDispose()); }

    // A view of f(value) that wakes its watchers and listeners only when
    // f's result changes (by ==).
    template <typename F>
    Selected<Derived, F> select(F f) const
    {
        return Selected<Derived, F>(static_cast<const Derived&>(*this), std::move(f));
    }

protected:
    explicit ProviderBase(Key key) : m_key(std::move(key)) {}
    Override overrideBy(std::shared_ptr<const NodeMaker> maker) const { return Override(m_key, std::move(maker)); }

    Key m_key;

private:
    friend struct Access;
    NodeBase& node(Graph& g) const { return g.obtain(m_key); }
    const V& extract(NodeBase& n) const { return static_cast<ValueNode<V>&>(n).get(); }
    std::function<bool()> wakeFilter(NodeBase&) const { return {}; }
    const Key& key() const { return m_key; }
};

// A family: one provider per argument value. Arg needs == and qHash or
// std::hash.
template <typename Member, typename Arg>
class FamilyBase {
public:
    Member operator()(Arg arg) const
    {
        return Member(FromKey{}, Key{m_origin, std::make_shared<ArgHolder<Arg>>(std::move(arg))});
    }
    QString name() const { return Key{m_origin, nullptr}.name(); }

protected:
    FamilyBase(QString name, std::shared_ptr<const NodeMaker> maker) : m_origin(Key::make(std::move(name), std::move(maker)).origin) {}
    explicit FamilyBase(std::shared_ptr<const Origin> origin) : m_origin(std::move(origin)) {}
    std::shared_ptr<const Origin> autoDisposeOrigin() const { return Key{m_origin, nullptr}.withAutoDispose().origin; }
    Override overrideBy(std::shared_ptr<const NodeMaker> maker) const
    {
        return Override(Key{m_origin, nullptr}, std::move(maker));
    }

    std::shared_ptr<const Origin> m_origin;

private:
    friend struct Access;
    const std::shared_ptr<const Origin>& familyOrigin() const { return m_origin; }
};

} // namespace reactive_detail

// f(value) of a provider; see ProviderBase::select.
template <typename P, typename F>
class Selected {
    using Source = std::remove_cvref_t<decltype(reactive_detail::Access::extract(
        std::declval<const P&>(), std::declval<reactive_detail::NodeBase&>()))>;

public:
    using Value = std::decay_t<std::invoke_result_t<const F&, const Source&>>;
    static_assert(std::equality_comparable<Value>, "A selector must give a value with ==");

    Selected(P source, F select) : m_source(std::move(source)), m_select(std::move(select)) {}

private:
    friend struct reactive_detail::Access;
    reactive_detail::NodeBase& node(reactive_detail::Graph& g) const
    {
        return reactive_detail::Access::node(m_source, g);
    }
    Value extract(reactive_detail::NodeBase& n) const
    {
        return std::invoke(m_select, reactive_detail::Access::extract(m_source, n));
    }
    std::function<bool()> wakeFilter(reactive_detail::NodeBase& n) const
    {
        auto last = std::make_shared<std::optional<Value>>();
        try {
            last->emplace(extract(n));
        } catch (...) {
        }
        reactive_detail::NodeBase* target = &n;
        return [last, target, self = *this] {
            try {
                Value now = self.extract(*target);
                if (*last && **last == now)
                    return false;
                *last = std::move(now);
            } catch (...) {
                last->reset();
            }
            return true;
        };
    }
    const reactive_detail::Key& key() const { return reactive_detail::Access::key(m_source); }

    P m_source;
    F m_select;
};

} // namespace tavrin
