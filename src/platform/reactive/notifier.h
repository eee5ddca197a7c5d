#pragma once

#include "platform/reactive/provider_base.h"

#include <concepts>
#include <memory>

namespace tavrin {

namespace reactive_detail {
template <typename N>
class NotifierNode;
}

// Owns an immutable State and publishes a new one with setState. The
// container makes one object per provider (per member, for a family) and
// keeps it until the provider is disposed; a rebuild (a watched value
// changed, or an invalidation) calls build again on the same object.
// A reference to the object must not be kept past the provider's disposal.
template <typename State>
class Notifier {
public:
    using StateType = State;

    Notifier() = default;
    virtual ~Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // The first state, and the state after each rebuild.
    virtual State build(Ref& ref) = 0;

    // Throws BadState before the first build has finished, and the build's
    // failure when it failed.
    // A provider marked for a rebuild builds first, so that a method never
    // works on a state its next build would throw away.
    const State& state() const
    {
        if (!m_node)
            throw BadState(QStringLiteral("The notifier is not held by a container"));
        freshen();
        return m_node->get();
    }

    // Publishes `next`; listeners and watchers hear of it unless it equals
    // the current state (for states with ==).
    void setState(State next) { publish(std::move(next), false); }

    // Publishes `next` even when it equals the current state.
    void setStateAndNotify(State next) { publish(std::move(next), true); }

    template <typename F>
    void update(F f)
    {
        setState(f(state()));
    }

    // The ref of the current build.
    const Ref& ref() const { return m_ref; }

private:
    template <typename>
    friend class reactive_detail::NotifierNode;

    void publish(State next, bool always)
    {
        if (!m_node || m_node->disposed)
            throw BadState(QStringLiteral("setState on a notifier whose provider was disposed"));
        if (m_node->status == reactive_detail::NodeBase::Status::Building)
            throw BadState(m_node->name() + QStringLiteral(": setState while it builds; build returns the state"));
        freshen();
        m_node->graph->publish(*m_node, std::move(next), always);
    }

    void freshen() const
    {
        using S = reactive_detail::NodeBase::Status;
        if (m_node->disposed)
            return;
        m_node->graph->checkUsable();
        if (m_node->status == S::Dirty || m_node->status == S::Check) {
            reactive_detail::Graph::Scope scope(*m_node->graph);
            m_node->graph->ensureFresh(*m_node);
        }
    }

    reactive_detail::ValueNode<State>* m_node = nullptr;
    Ref m_ref;
};

// A notifier of a family; arg() is the member's argument.
template <typename State, typename Arg>
class FamilyNotifier : public Notifier<State> {
public:
    using ArgType = Arg;
    const Arg& arg() const { return *m_arg; }

private:
    friend struct reactive_detail::Access;
    std::optional<Arg> m_arg;
};

// A settable value; the notifier of StateProvider.
template <typename T>
class StateController final : public Notifier<T> {
public:
    explicit StateController(std::function<T(Ref&)> initial) : m_initial(std::move(initial)) {}
    T build(Ref& ref) override { return m_initial(ref); }
    void set(T value) { this->setState(std::move(value)); }

private:
    std::function<T(Ref&)> m_initial;
};

namespace reactive_detail {

template <typename N>
class NotifierNode final : public ValueNode<typename N::StateType> {
    using State = typename N::StateType;

public:
    using Factory = std::function<std::unique_ptr<N>()>;
    using Prepare = std::function<void(N&)>;

    NotifierNode(Key key, Factory factory, Prepare prepare, std::optional<State> fixed)
        : ValueNode<State>(std::move(key), {}), m_factory(std::move(factory)), m_prepare(std::move(prepare)),
          m_fixed(std::move(fixed))
    {
        this->m_compute = [this](Ref& ref) { return buildState(ref); };
    }

    N& object()
    {
        if (!m_object) {
            this->get(); // rethrows the failure that left no object
            throw BadState(this->name() + QStringLiteral(" has no notifier"));
        }
        return *m_object;
    }

    void release() override { m_object.reset(); }

private:
    State buildState(Ref& ref)
    {
        if (!m_object) {
            auto made = m_factory();
            if (!made)
                throw BadState(this->name() + QStringLiteral(": the factory gave no notifier"));
            if (m_prepare)
                m_prepare(*made);
            made->m_node = this;
            m_object = std::move(made);
        }
        m_object->m_ref = ref;
        if (m_fixed)
            return *m_fixed;
        return m_object->build(ref);
    }

    Factory m_factory;
    Prepare m_prepare;
    std::optional<State> m_fixed;
    std::unique_ptr<N> m_object;
};

template <typename N>
class NotifierMaker final : public NodeMaker {
public:
    using State = typename N::StateType;
    using Factory = typename NotifierNode<N>::Factory;
    using Prepare = typename NotifierNode<N>::Prepare;

    NotifierMaker(Factory factory, std::optional<State> fixed = std::nullopt)
        : m_factory(std::move(factory)), m_fixed(std::move(fixed))
    {
    }
    std::shared_ptr<NodeBase> make(const Key& key) const override
    {
        Prepare prepare;
        if constexpr (requires { typename N::ArgType; }) {
            using Arg = typename N::ArgType;
            if (key.arg)
                prepare = [arg = argOf<Arg>(key)](N& n) { Access::setArg(n, arg); };
        }
        return std::make_shared<NotifierNode<N>>(key, m_factory, std::move(prepare), m_fixed);
    }
    const Factory& factory() const { return m_factory; }

private:
    Factory m_factory;
    std::optional<State> m_fixed;
};

template <typename N>
std::function<std::unique_ptr<N>()> defaultFactory()
{
    if constexpr (std::default_initializable<N>)
        return [] { return std::make_unique<N>(); };
    else
        return {};
}

} // namespace reactive_detail

// The notifier object of a NotifierProvider: `container.read(p.notifier())`
// gives N&. Watching it keeps the provider alive without rebuilding on state
// changes.
template <typename N>
class NotifierHandle {
public:
    using Value = N&;

    explicit NotifierHandle(reactive_detail::Key key) : m_key(std::move(key)) {}

private:
    friend struct reactive_detail::Access;
    reactive_detail::NodeBase& node(reactive_detail::Graph& g) const { return g.obtain(m_key); }
    N& extract(reactive_detail::NodeBase& n) const { return static_cast<reactive_detail::NotifierNode<N>&>(n).object(); }
    std::function<bool()> wakeFilter(reactive_detail::NodeBase&) const
    {
        return [] { return false; };
    }
    const reactive_detail::Key& key() const { return m_key; }

    reactive_detail::Key m_key;
};

// A provider whose value is the state of a notifier N (a Notifier<State>).
template <typename N>
class NotifierProvider : public reactive_detail::ProviderBase<NotifierProvider<N>, typename N::StateType> {
    using Base = reactive_detail::ProviderBase<NotifierProvider<N>, typename N::StateType>;

public:
    using State = typename N::StateType;
    using Factory = std::function<std::unique_ptr<N>()>;

    explicit NotifierProvider(QString name = {})
        requires std::default_initializable<N>
        : NotifierProvider(reactive_detail::defaultFactory<N>(), std::move(name))
    {
    }
    explicit NotifierProvider(Factory factory, QString name = {})
        : Base(reactive_detail::Key::make(std::move(name),
                                          std::make_shared<reactive_detail::NotifierMaker<N>>(std::move(factory))))
    {
    }
    NotifierProvider(reactive_detail::FromKey, reactive_detail::Key key) : Base(std::move(key)) {}

    NotifierHandle<N> notifier() const { return NotifierHandle<N>(this->m_key); }

    // Another notifier object (a subclass of N, say) for this provider.
    Override overrideWith(Factory factory) const
    {
        return this->overrideBy(std::make_shared<reactive_detail::NotifierMaker<N>>(std::move(factory)));
    }
    // The provider's own notifier, starting in `state` instead of building.
    Override overrideWithValue(State state) const
    {
        return this->overrideBy(std::make_shared<reactive_detail::NotifierMaker<N>>(ownFactory(), std::move(state)));
    }

private:
    Factory ownFactory() const
    {
        if (auto* maker = dynamic_cast<const reactive_detail::NotifierMaker<N>*>(this->m_key.origin->maker.get()))
            return maker->factory();
        return reactive_detail::defaultFactory<N>();
    }
};

// One notifier per argument; N derives from FamilyNotifier<State, Arg>.
template <typename N, typename Arg>
class NotifierProviderFamily : public reactive_detail::FamilyBase<NotifierProvider<N>, Arg> {
    using Base = reactive_detail::FamilyBase<NotifierProvider<N>, Arg>;
    static_assert(std::is_base_of_v<FamilyNotifier<typename N::StateType, Arg>, N>,
                  "A family's notifier derives from FamilyNotifier<State, Arg>");

public:
    using Factory = std::function<std::unique_ptr<N>()>;

    explicit NotifierProviderFamily(QString name = {})
        requires std::default_initializable<N>
        : NotifierProviderFamily(reactive_detail::defaultFactory<N>(), std::move(name))
    {
    }
    explicit NotifierProviderFamily(Factory factory, QString name = {})
        : Base(std::move(name), std::make_shared<reactive_detail::NotifierMaker<N>>(std::move(factory)))
    {
    }
    NotifierProviderFamily autoDispose() const { return NotifierProviderFamily(this->autoDisposeOrigin()); }
    Override overrideWith(Factory factory) const
    {
        return this->overrideBy(std::make_shared<reactive_detail::NotifierMaker<N>>(std::move(factory)));
    }

private:
    explicit NotifierProviderFamily(std::shared_ptr<const reactive_detail::Origin> origin) : Base(std::move(origin)) {}
};

// A settable value: `container.read(p.notifier()).set(v)`.
template <typename T>
class StateProvider : public NotifierProvider<StateController<T>> {
    using Base = NotifierProvider<StateController<T>>;

public:
    template <typename V>
        requires(std::convertible_to<V, T> && !std::is_invocable_v<V, Ref&>)
    explicit StateProvider(V initial, QString name = {})
        : Base(factoryFor([value = T(std::move(initial))](Ref&) { return value; }), std::move(name))
    {
    }
    template <typename F>
        requires std::is_invocable_r_v<T, F, Ref&>
    explicit StateProvider(F initial, QString name = {})
        : Base(factoryFor(std::function<T(Ref&)>(std::move(initial))), std::move(name))
    {
    }

private:
    static typename Base::Factory factoryFor(std::function<T(Ref&)> initial)
    {
        return [initial = std::move(initial)] { return std::make_unique<StateController<T>>(initial); };
    }
};

} // namespace tavrin
