#pragma once

// The machinery under the state container: `Ref`, the graph of built values,
// and the hooks through which provider classes reach it. Call sites include
// "platform/reactive/reactive.h" instead.

#include "platform/base/errors.h"
#include "platform/reactive/stream.h"

#include <QHash>
#include <QString>

#include <concepts>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class QObject;

namespace tavrin {

class Ref;

namespace reactive_detail {
class NodeBase;
class Graph;
struct Access;
template <typename T>
class ValueNode;
} // namespace reactive_detail

struct ListenOptions {
    // Calls the listener at once with the current value (and no previous one).
    bool fireImmediately = false;
    // Called when the holder fails. Without it this listener does not hear of
    // failures; reading the holder rethrows them.
    std::function<void(std::exception_ptr)> onError;
};

// What a builder gets: its way into the container while it builds, and later
// (a notifier's methods, an async builder after an await). Copies are cheap
// handles; a copy held past the holder's disposal throws BadState when used.
// Coroutine builders should take it by value.
class Ref {
public:
    Ref() = default;

    // The value, and a rebuild of this holder when it changes.
    template <typename P>
    typename P::Value watch(const P& provider) const;
    // The value, without a dependency.
    template <typename P>
    typename P::Value read(const P& provider) const;
    // Calls onChange on every later change, without rebuilding this holder;
    // it stops when this holder rebuilds or goes. onChange takes (next),
    // (prev, next) or (const std::optional<V>& prev, next).
    template <typename P, typename F>
    void listen(const P& provider, F onChange, ListenOptions options = {}) const;
    // Runs when this build's value is replaced or the holder goes, latest
    // registration first. A callback registered by a build that is already
    // over runs at once.
    void onDispose(std::function<void()> callback) const;
    // Marks this holder for a rebuild (at once for watched or listened
    // holders, else on the next read). Ignored while it builds.
    void invalidateSelf() const;
    template <typename P>
    void invalidate(const P& provider) const;
    template <typename P>
    typename P::Value refresh(const P& provider) const;
    // Whether this ref still belongs to the holder's current build.
    bool mounted() const;

private:
    friend class reactive_detail::Graph;
    friend struct reactive_detail::Access;
    Ref(std::weak_ptr<reactive_detail::NodeBase> node, std::uint64_t generation)
        : m_node(std::move(node)), m_generation(generation)
    {
    }
    std::shared_ptr<reactive_detail::NodeBase> lockNode() const;
    bool current(const reactive_detail::NodeBase& node) const;

    std::weak_ptr<reactive_detail::NodeBase> m_node;
    std::uint64_t m_generation = 0;
};

namespace reactive_detail {

template <typename>
inline constexpr bool alwaysFalse = false;

template <typename A>
struct IsOptional : std::false_type {};
template <typename A>
struct IsOptional<std::optional<A>> : std::true_type {};

template <typename A>
std::size_t hashArg(const A& a)
{
    if constexpr (IsOptional<A>::value) {
        return a ? hashArg(*a) * 31 + 1 : 0;
    } else if constexpr (requires { qHash(a, std::size_t(0)); }) {
        return static_cast<std::size_t>(qHash(a, std::size_t(0)));
    } else if constexpr (requires { std::hash<A>{}(a); }) {
        return std::hash<A>{}(a);
    } else {
        static_assert(alwaysFalse<A>, "A family argument needs qHash or std::hash, and ==");
        return 0;
    }
}

template <typename A>
QString describeArg(const A& a)
{
    if constexpr (IsOptional<A>::value)
        return a ? describeArg(*a) : QStringLiteral("none");
    else if constexpr (std::is_convertible_v<const A&, QString>)
        return QString(a);
    else if constexpr (std::is_same_v<A, bool>)
        return a ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_arithmetic_v<A>)
        return QString::number(a);
    else if constexpr (std::is_enum_v<A>)
        return QString::number(static_cast<long long>(a));
    else
        return QStringLiteral("…");
}

class ArgBase {
public:
    virtual ~ArgBase() = default;
    virtual std::size_t hash() const = 0;
    virtual bool equals(const ArgBase& other) const = 0;
    virtual QString describe() const = 0;
};

template <typename A>
class ArgHolder final : public ArgBase {
public:
    explicit ArgHolder(A v) : value(std::move(v)) {}
    std::size_t hash() const override { return hashArg(value); }
    // Keys of one family always hold the same argument type.
    bool equals(const ArgBase& other) const override
    {
        return static_cast<const ArgHolder&>(other).value == value;
    }
    QString describe() const override { return describeArg(value); }
    A value;
};

struct Key;

class NodeMaker {
public:
    virtual ~NodeMaker() = default;
    virtual std::shared_ptr<NodeBase> make(const Key& key) const = 0;
};

// What a provider is: a name, a disposal policy and how its value is built.
// Its address is the provider's identity.
struct Origin {
    QString name;
    bool autoDispose = false;
    std::shared_ptr<const NodeMaker> maker;
};

struct Key {
    std::shared_ptr<const Origin> origin;
    std::shared_ptr<const ArgBase> arg; // set for family members

    static Key make(QString name, std::shared_ptr<const NodeMaker> maker);
    Key withAutoDispose() const;
    QString name() const;
    bool operator==(const Key& other) const;
};

struct KeyHash {
    std::size_t operator()(const Key& key) const;
};

template <typename A>
const A& argOf(const Key& key)
{
    return static_cast<const ArgHolder<A>&>(*key.arg).value;
}

// One provider's value inside one container, with its edges.
class NodeBase : public std::enable_shared_from_this<NodeBase> {
public:
    enum class Status {
        Dirty,    // must build before the next read
        Check,    // something it depends on may have changed
        Clean,
        Building,
    };

    struct Subscriber {
        NodeBase* holder = nullptr;     // the watching node, or the node that listens; null for outside listeners
        bool watch = false;             // a dependency edge (else a listener)
        std::uint64_t generation = 0;   // the holder's build that made it
        std::function<bool()> wakes;    // watch: whether a change concerns the holder (null: always)
        std::function<void()> onChange; // listener
    };
    enum class HoldKind { PlainWatch, FilteredWatch, Listen };
    struct Held {
        NodeBase* target;
        std::uint64_t id;
        std::uint64_t generation;
        HoldKind kind;
    };

    explicit NodeBase(Key key) : m_key(std::move(key)) {}
    virtual ~NodeBase() = default;
    NodeBase(const NodeBase&) = delete;
    NodeBase& operator=(const NodeBase&) = delete;

    const Key& key() const { return m_key; }
    QString name() const { return m_key.name(); }
    bool autoDispose() const { return m_key.origin->autoDispose; }
    bool observed() const;

    // Runs the builder and stores its value or failure; true when what is
    // stored changed.
    virtual bool build(Ref& ref) = 0;
    // Frees what lives across builds (a notifier object) when the node goes.
    virtual void release() {}

    Graph* graph = nullptr;
    Status status = Status::Dirty;
    std::uint64_t generation = 0;
    std::uint64_t completed = 0; // order in which builds finished
    std::uint64_t forcedPublishes = 0; // values published to be heard even when equal
    bool buildAlive = false;     // the current build's resources are still held
    bool disposed = false;
    bool dirtyAfterBuild = false;
    bool pending = false;
    Ref ref;
    std::vector<std::function<void()>> disposers;
    std::map<std::uint64_t, Subscriber> subscribers;
    std::vector<Held> held;

private:
    Key m_key;
};

template <typename T>
class ValueNode : public NodeBase {
public:
    using Compute = std::function<T(Ref&)>;

    ValueNode(Key key, Compute compute) : NodeBase(std::move(key)), m_compute(std::move(compute)) {}

    const T& get() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw BadState(name() + QStringLiteral(" has no value yet"));
        return *m_value;
    }
    const std::optional<T>& current() const { return m_early ? m_early : m_value; }

    bool build(Ref& ref) override
    {
        m_early.reset();
        std::optional<T> next;
        std::exception_ptr error;
        try {
            next.emplace(m_compute(ref));
        } catch (...) {
            error = std::current_exception();
        }
        if (m_early) {
            next = std::move(m_early);
            m_early.reset();
            error = nullptr;
        }
        return store(std::move(next), std::move(error));
    }

    bool store(std::optional<T> next, std::exception_ptr error)
    {
        bool changed = true;
        if constexpr (std::equality_comparable<T>) {
            if (!error && !m_error && next && m_value)
                changed = !(*m_value == *next);
        }
        m_value = std::move(next);
        m_error = std::move(error);
        return changed;
    }

    // A value an async source delivered while the build was still running.
    void deliverEarly(T value) { m_early.emplace(std::move(value)); }

protected:
    Compute m_compute;

private:
    std::optional<T> m_value;
    std::optional<T> m_early;
    std::exception_ptr m_error;
};

} // namespace reactive_detail

// A replacement for one provider (or one family) in one container.
class Override {
public:
    Override(reactive_detail::Key key, std::shared_ptr<const reactive_detail::NodeMaker> maker)
        : m_key(std::move(key)), m_maker(std::move(maker))
    {
    }

private:
    friend class reactive_detail::Graph;
    reactive_detail::Key m_key;
    std::shared_ptr<const reactive_detail::NodeMaker> m_maker;
};

namespace reactive_detail {

// Owns every node of one container and keeps them fresh. Builds are lazy:
// a change marks what depends on it, and a marked value is built again when
// it is next read. Values that are listened to (directly, or through what
// watches them) are brought up to date at the end of the operation that
// changed them, and their listeners are called then, outside any build.
class Graph {
public:
    explicit Graph(const std::vector<Override>& overrides);
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Every entry point holds a scope; leaving the outermost one flushes.
    class Scope {
    public:
        explicit Scope(Graph& graph) : m_graph(graph) { ++m_graph.m_depth; }
        ~Scope()
        {
            if (--m_graph.m_depth == 0)
                m_graph.flush();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Graph& m_graph;
    };

    NodeBase& obtain(const Key& key);
    NodeBase* find(const Key& key) const;
    void ensureFresh(NodeBase& node);
    void noteRead(NodeBase& node);
    void invalidate(NodeBase& node);
    void invalidateFamily(const Origin* origin);
    void addWatch(NodeBase& holder, NodeBase& target, std::function<bool()> wakes);
    std::uint64_t addListener(NodeBase& target, std::function<void()> onChange, NodeBase* holder);
    void removeSubscriber(NodeBase& target, std::uint64_t id);
    void enqueue(std::function<void()> delivery);
    // Listeners hear of the value unless it equals the current one; with
    // `always` they hear of it anyway.
    template <typename T>
    void publish(ValueNode<T>& node, T value, bool always = false)
    {
        Scope scope(*this);
        if (always)
            ++node.forcedPublishes;
        if (node.store(std::optional<T>(std::move(value)), nullptr) || always)
            propagate(node);
    }

    void dispose();
    bool isDisposed() const { return m_disposed; }
    void checkUsable() const;

private:
    void rebuild(NodeBase& node);
    void propagate(NodeBase& node);
    void wakeHolder(NodeBase& holder, std::uint64_t edgeGeneration);
    void markDirty(NodeBase& node);
    void markCheckBelow(NodeBase& node);
    void makePending(NodeBase& node);
    void runDisposers(NodeBase& node);
    void dropStaleWatches(NodeBase& node);
    void considerDisposal(NodeBase& node);
    void scheduleDisposalPass();
    void disposeUnused();
    void disposeNode(NodeBase& node);
    void flush() noexcept;
    QString cycleMessage(const NodeBase& node) const;

    std::unordered_map<Key, std::shared_ptr<NodeBase>, KeyHash> m_nodes;
    std::unordered_map<Key, std::shared_ptr<const NodeMaker>, KeyHash> m_overrides;
    std::vector<NodeBase*> m_buildStack;
    std::deque<std::shared_ptr<NodeBase>> m_pending;
    std::deque<std::function<void()>> m_deliveries;
    std::deque<std::weak_ptr<NodeBase>> m_candidates;
    std::unique_ptr<QObject> m_context; // posted disposal passes die with the graph
    std::uint64_t m_nextId = 0;
    std::uint64_t m_completed = 0;
    int m_depth = 0;
    bool m_flushing = false;
    bool m_disposed = false;
    bool m_passPosted = false;
};

// Lets an async source publish into the build that started it; whatever
// arrives after that build was replaced or disposed is dropped.
template <typename T>
class AsyncSink {
public:
    AsyncSink(std::weak_ptr<NodeBase> node, std::uint64_t generation)
        : m_node(std::move(node)), m_generation(generation)
    {
    }

    T previous() const
    {
        if (auto n = live()) {
            if (const auto& v = static_cast<ValueNode<T>&>(*n).current())
                return *v;
        }
        return T();
    }

    void set(T value) const
    {
        auto n = live();
        if (!n)
            return;
        auto& node = static_cast<ValueNode<T>&>(*n);
        if (node.status == NodeBase::Status::Building)
            node.deliverEarly(std::move(value));
        else
            node.graph->publish(node, std::move(value));
    }

private:
    std::shared_ptr<NodeBase> live() const
    {
        auto n = m_node.lock();
        if (!n || n->disposed || n->generation != m_generation || !n->buildAlive)
            return nullptr;
        return n;
    }

    std::weak_ptr<NodeBase> m_node;
    std::uint64_t m_generation;
};

// The hooks every provider-like type offers the container, kept private to
// it and its friends:
//   NodeBase& node(Graph&) const;                  find or make the node
//   decltype(auto) extract(NodeBase&) const;       what a read gives
//   std::function<bool()> wakeFilter(NodeBase&) const;  watch filter (null: any change)
//   const Key& key() const;
// and, for families, familyOrigin().
struct Access {
    template <typename P>
    static NodeBase& node(const P& p, Graph& g)
    {
        return p.node(g);
    }
    template <typename P>
    static decltype(auto) extract(const P& p, NodeBase& n)
    {
        return p.extract(n);
    }
    template <typename P>
    static std::function<bool()> wakeFilter(const P& p, NodeBase& n)
    {
        return p.wakeFilter(n);
    }
    template <typename P>
    static const Key& key(const P& p)
    {
        return p.key();
    }
    template <typename P>
    static auto familyOrigin(const P& p) -> decltype(p.familyOrigin().get())
    {
        return p.familyOrigin().get();
    }
    template <typename T>
    static AsyncSink<T> sink(const Ref& ref)
    {
        return AsyncSink<T>(ref.m_node, ref.m_generation);
    }
    template <typename N, typename A>
    static void setArg(N& notifier, const A& arg)
    {
        notifier.m_arg.emplace(arg);
    }
};

template <typename P>
concept FamilyLike = requires(const P& p) { Access::familyOrigin(p); };

template <typename V>
using ListenerFn = std::function<void(const std::optional<V>&, const V&)>;

template <typename V, typename F>
ListenerFn<V> adaptListener(F f)
{
    if constexpr (std::is_invocable_v<F&, const std::optional<V>&, const V&>)
        return ListenerFn<V>(std::move(f));
    else if constexpr (std::is_invocable_v<F&, const V&, const V&>)
        return [f = std::move(f)](const std::optional<V>& prev, const V& next) mutable {
            f(prev ? *prev : next, next);
        };
    else if constexpr (std::is_invocable_v<F&, const V&>)
        return [f = std::move(f)](const std::optional<V>&, const V& next) mutable { f(next); };
    else
        static_assert(alwaysFalse<F>, "A listener takes (next), (prev, next) or (std::optional prev, next)");
}

template <typename P>
typename P::Value readValue(Graph& g, const P& p)
{
    Graph::Scope scope(g);
    NodeBase& target = Access::node(p, g);
    g.ensureFresh(target);
    g.noteRead(target);
    return Access::extract(p, target);
}

template <typename P>
typename P::Value watchValue(Graph& g, NodeBase& holder, const P& p)
{
    Graph::Scope scope(g);
    NodeBase& target = Access::node(p, g);
    g.ensureFresh(target);
    g.addWatch(holder, target, Access::wakeFilter(p, target));
    return Access::extract(p, target);
}

// Adds a listener; returns the node and the subscriber's id.
template <typename P, typename F>
std::pair<NodeBase*, std::uint64_t> addListenerTo(Graph& g, const P& p, F onChange, ListenOptions options,
                                                  NodeBase* holder)
{
    static_assert(!std::is_reference_v<typename P::Value>,
                  "Listen to the holder's state, not to its notifier");
    using V = std::remove_cvref_t<typename P::Value>;
    struct State {
        std::optional<V> last;
        std::uint64_t forcedSeen = 0; // the target's forced publishes heard so far
        bool failed = false;
        ListenerFn<V> callback;
        std::function<void(std::exception_ptr)> onError;
    };

    Graph::Scope scope(g);
    NodeBase& target = Access::node(p, g);
    g.ensureFresh(target);

    // Only the subscriber holds the state strongly, so queued calls of a
    // listener that has gone are dropped.
    auto state = std::make_shared<State>();
    state->callback = adaptListener<V>(std::move(onChange));
    state->onError = std::move(options.onError);
    state->forcedSeen = target.forcedPublishes;
    std::exception_ptr initialError;
    try {
        state->last.emplace(Access::extract(p, target));
    } catch (...) {
        initialError = std::current_exception();
        state->failed = true;
    }

    NodeBase* t = &target;
    Graph* graph = &g;
    auto onNodeChange = [graph, t, p, state] {
        std::weak_ptr<State> weak = state;
        std::optional<V> next;
        try {
            next.emplace(Access::extract(p, *t));
        } catch (...) {
            auto error = std::current_exception();
            state->failed = true;
            if (state->onError)
                graph->enqueue([weak, error] {
                    if (auto s = weak.lock())
                        s->onError(error);
                });
            return;
        }
        const bool forced = std::exchange(state->forcedSeen, t->forcedPublishes) != t->forcedPublishes;
        if constexpr (std::equality_comparable<V>) {
            if (!forced && !state->failed && state->last && *state->last == *next)
                return;
        }
        state->failed = false;
        std::optional<V> prev = std::exchange(state->last, next);
        graph->enqueue([weak, prev = std::move(prev), value = std::move(*next)] {
            if (auto s = weak.lock())
                s->callback(prev, value);
        });
    };
    const auto id = g.addListener(target, std::move(onNodeChange), holder);

    if (options.fireImmediately) {
        std::weak_ptr<State> weak = state;
        if (initialError) {
            if (state->onError)
                g.enqueue([weak, initialError] {
                    if (auto s = weak.lock())
                        s->onError(initialError);
                });
        } else {
            g.enqueue([weak, value = *state->last] {
                if (auto s = weak.lock())
                    s->callback(std::nullopt, value);
            });
        }
    }
    return {t, id};
}

template <typename P>
void invalidateIn(Graph& g, const P& p)
{
    Graph::Scope scope(g);
    if constexpr (FamilyLike<P>) {
        g.invalidateFamily(Access::familyOrigin(p));
    } else {
        if (NodeBase* n = g.find(Access::key(p)))
            g.invalidate(*n);
    }
}

} // namespace reactive_detail

template <typename P>
typename P::Value Ref::watch(const P& provider) const
{
    auto self = lockNode();
    if (!current(*self))
        return reactive_detail::readValue(*self->graph, provider);
    return reactive_detail::watchValue(*self->graph, *self, provider);
}

template <typename P>
typename P::Value Ref::read(const P& provider) const
{
    auto self = lockNode();
    return reactive_detail::readValue(*self->graph, provider);
}

template <typename P, typename F>
void Ref::listen(const P& provider, F onChange, ListenOptions options) const
{
    auto self = lockNode();
    if (!current(*self))
        return;
    reactive_detail::addListenerTo(*self->graph, provider, std::move(onChange), std::move(options), self.get());
}

template <typename P>
void Ref::invalidate(const P& provider) const
{
    auto self = lockNode();
    reactive_detail::invalidateIn(*self->graph, provider);
}

template <typename P>
typename P::Value Ref::refresh(const P& provider) const
{
    auto self = lockNode();
    reactive_detail::Graph::Scope scope(*self->graph);
    reactive_detail::invalidateIn(*self->graph, provider);
    return reactive_detail::readValue(*self->graph, provider);
}

} // namespace tavrin
