/*
 * Keeps provider values as graph nodes that are marked first and rebuilt later. A changed value
 * marks the watchers it concerns Dirty and what lies below them Check; ensureFresh settles a
 * marked node after bringing its sources up to date. Nodes with listeners join a pending queue,
 * which flush drains before running queued listener calls when the outermost Scope closes. Holder
 * edges are recorded twice, in the target's subscribers and the holder's held list, and both sides
 * must go together. A node's generation exposes refs and edges left by earlier builds.
 */
#include "platform/reactive/provider_graph.h"

#include "platform/base/debug_log.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <queue>
#include <unordered_set>

namespace tavrin {

// ---- Ref ----

std::shared_ptr<reactive_detail::NodeBase> Ref::lockNode() const
{
    auto node = m_node.lock();
    if (!node || node->disposed)
        throw BadState(QStringLiteral("A holder's ref was used after the holder was disposed"));
    node->graph->checkUsable();
    return node;
}

bool Ref::current(const reactive_detail::NodeBase& node) const
{
    // buildAlive matters as well as the generation: runDisposers clears it as soon as the build's
    // value is given up, while the generation moves only when the next build starts.
    return !node.disposed && node.generation == m_generation && node.buildAlive;
}

bool Ref::mounted() const
{
    auto node = m_node.lock();
    return node && current(*node) && !node->graph->isDisposed();
}

void Ref::onDispose(std::function<void()> callback) const
{
    if (!callback)
        return;
    auto node = m_node.lock();
    if (!node || !current(*node)) {
        callback();
        return;
    }
    node->disposers.push_back(std::move(callback));
}

void Ref::invalidateSelf() const
{
    auto node = m_node.lock();
    if (!node || node->disposed || node->generation != m_generation || node->graph->isDisposed())
        return;
    // Graph::invalidate would set dirtyAfterBuild here, so a builder that invalidates itself on
    // every run would keep a listened holder rebuilding without end.
    if (node->status == reactive_detail::NodeBase::Status::Building)
        return;
    node->graph->invalidate(*node);
}

namespace reactive_detail {

// ---- Key ----

Key Key::make(QString name, std::shared_ptr<const NodeMaker> maker)
{
    auto origin = std::make_shared<Origin>();
    origin->name = std::move(name);
    origin->maker = std::move(maker);
    return Key{std::move(origin), nullptr};
}

Key Key::withAutoDispose() const
{
    // The copy has its own address and so its own identity: it gets a separate node, overrides
    // keyed to the original do not match it, and two calls give two different providers.
    auto copy = std::make_shared<Origin>(*origin);
    copy->autoDispose = true;
    return Key{std::move(copy), arg};
}

QString Key::name() const
{
    QString base = origin->name;
    // An unnamed provider is told apart by its origin's address. A provider named "user" with the
    // integer argument 7 reads as "user(7)".
    if (base.isEmpty())
        base = QStringLiteral("provider@0x") + QString::number(reinterpret_cast<quintptr>(origin.get()), 16);
    if (arg)
        return base + QLatin1Char('(') + arg->describe() + QLatin1Char(')');
    return base;
}

bool Key::operator==(const Key& other) const
{
    // Must come before equals(), which casts the other argument to its own type; only keys of the
    // same origin are sure to hold the same one.
    if (origin != other.origin)
        return false;
    if (!arg || !other.arg)
        return !arg && !other.arg;
    return arg->equals(*other.arg);
}

std::size_t KeyHash::operator()(const Key& key) const
{
    const std::size_t h = std::hash<const void*>{}(key.origin.get());
    // Mixes in the argument so that members of one family spread over the buckets. A key without
    // an argument hashes by origin alone.
    return key.arg ? h ^ (key.arg->hash() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)) : h;
}

// ---- NodeBase ----

bool NodeBase::observed() const
{
    // Watchers do not count. A node that is only watched gets rebuilt when a listened node further
    // down pulls it through ensureFresh.
    return std::any_of(subscribers.begin(), subscribers.end(),
                       [](const auto& entry) { return !entry.second.watch; });
}

// ---- Graph ----

Graph::Graph(const std::vector<Override>& overrides) : m_context(std::make_unique<QObject>())
{
    // When two overrides name the same key, the later one wins.
    for (const auto& o : overrides)
        m_overrides[o.m_key] = o.m_maker;
}

Graph::~Graph()
{
    try {
        dispose();
    } catch (...) {
        // Destroyed while a holder builds: the nodes go with the members.
    }
}

void Graph::checkUsable() const
{
    if (m_disposed)
        throw BadState(QStringLiteral("The provider container was disposed"));
}

NodeBase* Graph::find(const Key& key) const
{
    auto it = m_nodes.find(key);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

NodeBase& Graph::obtain(const Key& key)
{
    checkUsable();
    if (auto it = m_nodes.find(key); it != m_nodes.end())
        return *it->second;
    const NodeMaker* maker = key.origin->maker.get();
    // An override for this exact member beats one for the whole family, which is stored under the
    // same origin with a null argument; the provider's own maker comes last.
    if (auto it = m_overrides.find(key); it != m_overrides.end()) {
        maker = it->second.get();
    } else if (key.arg) {
        if (auto whole = m_overrides.find(Key{key.origin, nullptr}); whole != m_overrides.end())
            maker = whole->second.get();
    }
    if (!maker)
        throw BadState(key.name() + QStringLiteral(" has no builder"));
    auto node = maker->make(key);
    node->graph = this;
    NodeBase& ref = *node;
    // The node goes in Dirty and unbuilt; ensureFresh runs its builder.
    m_nodes.emplace(key, std::move(node));
    return ref;
}

QString Graph::cycleMessage(const NodeBase& node) const
{
    QStringList names;
    bool inCycle = false;
    // Skips the builds that merely led to the cycle: with A, B and C on the stack and B asked for
    // again, the message lists B -> C -> B.
    for (const NodeBase* b : m_buildStack) {
        inCycle = inCycle || b == &node;
        if (inCycle)
            names << b->name();
    }
    names << node.name();
    return QStringLiteral("Dependency cycle: ") + names.join(QStringLiteral(" -> "));
}

void Graph::ensureFresh(NodeBase& node)
{
    checkUsable();
    using S = NodeBase::Status;
    if (node.status == S::Building)
        throw BadState(cycleMessage(node));
    if (node.status == S::Check) {
        // Bring what it watched up to date, in the order it watched; a change
        // there marks this node dirty.
        const auto held = node.held;
        // Iterates over a copy, since refreshing a target can mark this node dirty, and its
        // disposers then erase Listen entries from held.
        for (const auto& h : held) {
            if (h.kind == NodeBase::HoldKind::Listen)
                continue;
            ensureFresh(*h.target);
            // Once dirty, the remaining targets are left alone, because the new build may no
            // longer read them.
            if (node.status != S::Check)
                break;
        }
        // No target woke this node, so its builder is skipped. If A changes but B, which watches
        // A, rebuilds to an equal value, then C, which watches B, goes from Check back to Clean.
        if (node.status == S::Check)
            node.status = S::Clean;
    }
    if (node.status == S::Dirty)
        rebuild(node);
}

void Graph::rebuild(NodeBase& node)
{
    auto keep = node.shared_from_this();
    runDisposers(node);
    node.status = NodeBase::Status::Building;
    // From here on, refs and async sinks of the previous build count as stale.
    ++node.generation;
    node.buildAlive = true;
    node.dirtyAfterBuild = false;
    node.ref = Ref(node.weak_from_this(), node.generation);
    m_buildStack.push_back(&node);
    bool changed = false;
    try {
        changed = node.build(node.ref);
    } catch (...) {
        // build() keeps the builder's own failures; this is ours.
        m_buildStack.pop_back();
        node.status = NodeBase::Status::Dirty;
        throw;
    }
    m_buildStack.pop_back();
    // Old watches go only after the build, so a target that is read again keeps its edge
    // throughout and an auto-dispose one does not become a disposal candidate in between.
    dropStaleWatches(node);
    node.completed = ++m_completed;
    node.status = NodeBase::Status::Clean;
    if (changed)
        propagate(node);
    // Has to wait until the status is Clean, because markDirty ignores a node that is Building.
    if (node.dirtyAfterBuild) {
        node.dirtyAfterBuild = false;
        markDirty(node);
    }
    considerDisposal(node);
}

void Graph::propagate(NodeBase& node)
{
    // Works from a snapshot of ids and looks each one up again, since a callback may add or remove
    // subscribers. The map is ordered by id, so they are served in the order they subscribed.
    std::vector<std::uint64_t> ids;
    ids.reserve(node.subscribers.size());
    for (const auto& entry : node.subscribers)
        ids.push_back(entry.first);
    for (const auto id : ids) {
        auto it = node.subscribers.find(id);
        if (it == node.subscribers.end())
            continue;
        auto& s = it->second;
        if (s.watch) {
            bool wake = true;
            if (s.wakes) {
                try {
                    wake = s.wakes();
                } catch (...) {
                    // A filter that fails cannot rule the change out, so the holder is woken.
                    wake = true;
                }
            }
            if (wake)
                wakeHolder(*s.holder, s.generation);
        } else if (s.onChange) {
            auto onChange = s.onChange; // it may remove itself
            onChange();
        }
    }
}

void Graph::wakeHolder(NodeBase& holder, std::uint64_t edgeGeneration)
{
    if (holder.status == NodeBase::Status::Building) {
        // A value it already read in this build changed under it.
        if (edgeGeneration == holder.generation)
            holder.dirtyAfterBuild = true;
        return;
    }
    markDirty(holder);
}

void Graph::invalidate(NodeBase& node)
{
    if (m_disposed || node.disposed)
        return;
    // Closing this scope, if it is the outermost, rebuilds what is listened to before the call
    // returns.
    Scope scope(*this);
    if (node.status == NodeBase::Status::Building) {
        node.dirtyAfterBuild = true;
        return;
    }
    markDirty(node);
}

void Graph::invalidateFamily(const Origin* origin)
{
    // Collected first because disposers and rebuilds run by invalidate may add or erase entries in
    // m_nodes; the shared pointers also keep the members alive meanwhile.
    std::vector<std::shared_ptr<NodeBase>> members;
    for (const auto& [key, node] : m_nodes)
        if (key.origin.get() == origin && key.arg)
            members.push_back(node);
    for (const auto& n : members)
        invalidate(*n);
}

void Graph::markDirty(NodeBase& node)
{
    using S = NodeBase::Status;
    if (node.status == S::Dirty || node.status == S::Building || node.disposed)
        return;
    // Set before the disposers run, so a callback that invalidates this node again stops at the
    // check above.
    node.status = S::Dirty;
    runDisposers(node);
    makePending(node);
    markCheckBelow(node);
}

void Graph::markCheckBelow(NodeBase& node)
{
    for (auto& entry : node.subscribers) {
        if (!entry.second.watch)
            continue;
        NodeBase& holder = *entry.second.holder;
        // A holder already marked Dirty or Check has passed the mark on, so paths that meet again
        // below are not walked twice.
        if (holder.status != NodeBase::Status::Clean)
            continue;
        // Check rather than Dirty, because it is not known yet whether the value above will really
        // differ; propagate decides that after the rebuild.
        holder.status = NodeBase::Status::Check;
        makePending(holder);
        markCheckBelow(holder);
    }
}

void Graph::makePending(NodeBase& node)
{
    // Nodes without a listener of their own stay lazy, and the pending flag keeps a node from
    // being queued twice.
    if (node.pending || !node.observed())
        return;
    node.pending = true;
    m_pending.push_back(node.shared_from_this());
}

void Graph::runDisposers(NodeBase& node)
{
    if (!node.buildAlive)
        return;
    // Cleared first, so the disposers run once per build and an onDispose call made from inside a
    // callback runs at once instead of joining the list.
    node.buildAlive = false;
    // Listeners belong to the build that made them.
    std::vector<NodeBase::Held> listens;
    auto& held = node.held;
    for (auto it = held.begin(); it != held.end();) {
        if (it->kind == NodeBase::HoldKind::Listen) {
            listens.push_back(*it);
            it = held.erase(it);
        } else {
            // Watches stay until the next build has finished; they hold the targets in place and
            // let addWatch reuse their edges.
            ++it;
        }
    }
    for (const auto& h : listens)
        removeSubscriber(*h.target, h.id);
    auto callbacks = std::exchange(node.disposers, {});
    for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) {
        // Caught one by one, so a failing callback does not keep the others from running.
        try {
            (*it)();
        } catch (...) {
            debugLine(QStringLiteral("Disposing ") + node.name(), std::current_exception());
        }
    }
}

void Graph::dropStaleWatches(NodeBase& node)
{
    std::vector<NodeBase::Held> stale;
    auto& held = node.held;
    for (auto it = held.begin(); it != held.end();) {
        // After build 5, watches stamped 4 go. addWatch restamps a plain watch that is read again,
        // but filtered ones get a new edge in each build, so their old edges always end here.
        if (it->kind != NodeBase::HoldKind::Listen && it->generation < node.generation) {
            stale.push_back(*it);
            it = held.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& h : stale)
        removeSubscriber(*h.target, h.id);
}

void Graph::addWatch(NodeBase& holder, NodeBase& target, std::function<bool()> wakes)
{
    const bool plain = !wakes;
    if (plain) {
        // One plain edge per holder and target is enough. Filters cannot be compared with each
        // other, so each filtered watch gets its own edge.
        for (auto& h : holder.held) {
            if (h.kind == NodeBase::HoldKind::PlainWatch && h.target == &target) {
                h.generation = holder.generation;
                // Both copies of the stamp must move together: wakeHolder reads this one and
                // dropStaleWatches the one in held.
                target.subscribers[h.id].generation = holder.generation;
                return;
            }
        }
    }
    const auto id = ++m_nextId;
    NodeBase::Subscriber s;
    s.holder = &holder;
    s.watch = true;
    s.generation = holder.generation;
    s.wakes = std::move(wakes);
    target.subscribers.emplace(id, std::move(s));
    holder.held.push_back({&target, id, holder.generation,
                           plain ? NodeBase::HoldKind::PlainWatch : NodeBase::HoldKind::FilteredWatch});
}

std::uint64_t Graph::addListener(NodeBase& target, std::function<void()> onChange, NodeBase* holder)
{
    const auto id = ++m_nextId;
    NodeBase::Subscriber s;
    s.holder = holder;
    s.onChange = std::move(onChange);
    s.generation = holder ? holder->generation : 0;
    target.subscribers.emplace(id, std::move(s));
    // Lets the holder's next disposal remove the listener. An outside listener has no such record
    // and is removed by the returned id.
    if (holder)
        holder->held.push_back({&target, id, holder->generation, NodeBase::HoldKind::Listen});
    return id;
}

void Graph::removeSubscriber(NodeBase& target, std::uint64_t id)
{
    // Removing an id twice does nothing. The holder's held entry is not touched here; callers take
    // it out themselves.
    if (target.subscribers.erase(id) == 0)
        return;
    considerDisposal(target);
}

void Graph::noteRead(NodeBase& node)
{
    // A plain read leaves no edge behind, so an auto-dispose value that was only read has to be
    // put forward for disposal here.
    considerDisposal(node);
}

void Graph::enqueue(std::function<void()> delivery)
{
    if (!m_disposed)
        m_deliveries.push_back(std::move(delivery));
}

// An auto-dispose value that nothing watches or listens to any more is
// disposed on the next turn of the event loop, so that dropping one watch
// and taking another in the same turn keeps it.
void Graph::considerDisposal(NodeBase& node)
{
    if (m_disposed || node.disposed || !node.autoDispose() || !node.subscribers.empty())
        return;
    // May queue the same node more than once; disposeUnused checks every condition again, and the
    // weak pointer does not prolong its life.
    m_candidates.push_back(node.weak_from_this());
    scheduleDisposalPass();
}

void Graph::scheduleDisposalPass()
{
    if (m_passPosted)
        return;
    m_passPosted = true;
    QMetaObject::invokeMethod(m_context.get(), [this] { disposeUnused(); }, Qt::QueuedConnection);
}

void Graph::disposeUnused()
{
    m_passPosted = false;
    if (m_disposed)
        return;
    Scope scope(*this);
    // Disposing a node can append its targets to this queue, so a whole chain of unused values
    // goes in one pass.
    while (!m_candidates.empty()) {
        auto node = m_candidates.front().lock();
        m_candidates.pop_front();
        if (!node || node->disposed || !node->autoDispose() || !node->subscribers.empty()
            || node->status == NodeBase::Status::Building)
            continue;
        disposeNode(*node);
    }
}

void Graph::disposeNode(NodeBase& node)
{
    auto keep = node.shared_from_this();
    // Runs before the node is marked disposed, because lockNode would otherwise throw for
    // callbacks that still use their ref.
    runDisposers(node);
    const auto held = std::exchange(node.held, {});
    node.disposed = true;
    for (const auto& h : held)
        removeSubscriber(*h.target, h.id);
    node.release();
    m_nodes.erase(node.key());
}

void Graph::flush() noexcept
{
    // Scopes opened by a rebuild or a listener end up here again and return; the loop already
    // running picks up the work they added.
    if (m_flushing || m_disposed)
        return;
    m_flushing = true;
    while (!m_disposed) {
        try {
            // Pending nodes come before deliveries, so a listener runs only once the listened
            // values have settled, including those changed by the listener before it.
            if (!m_pending.empty()) {
                auto node = std::move(m_pending.front());
                m_pending.pop_front();
                // Cleared before the rebuild so that the node can be queued again during it.
                node->pending = false;
                if (!node->disposed && node->observed())
                    ensureFresh(*node);
                continue;
            }
            if (!m_deliveries.empty()) {
                auto delivery = std::move(m_deliveries.front());
                m_deliveries.pop_front();
                delivery();
                continue;
            }
        } catch (...) {
            debugLine(QStringLiteral("A provider listener failed"), std::current_exception());
            // A failure costs only the item already taken off its queue; the rest still run.
            continue;
        }
        break;
    }
    m_flushing = false;
}

// Dependents go before what they depend on; among the rest, the latest built
// goes first. Every node's disposers run before any node is freed, so no
// disposer meets a freed neighbour.
void Graph::dispose()
{
    if (m_disposed)
        return;
    if (!m_buildStack.empty())
        throw BadState(QStringLiteral("The provider container cannot be disposed while a holder builds"));
    // Set before callbacks run, so their refs can no longer read or build and m_nodes gains no
    // entries during the teardown.
    m_disposed = true;
    m_pending.clear();
    m_deliveries.clear();
    m_candidates.clear();

    std::unordered_map<NodeBase*, int> holders;
    for (const auto& [key, node] : m_nodes) {
        int count = 0;
        for (const auto& entry : node->subscribers)
            if (entry.second.holder)
                ++count;
        holders[node.get()] = count;
    }
    auto later = [](const NodeBase* a, const NodeBase* b) { return a->completed < b->completed; };
    // The largest completed value comes out first. If A finished as 1, B watching A as 2 and an
    // unrelated C as 3, the order is C, B, then A once B's edge is gone.
    std::priority_queue<NodeBase*, std::vector<NodeBase*>, decltype(later)> ready(later);
    for (const auto& [node, count] : holders)
        if (count == 0)
            ready.push(node);

    std::vector<std::shared_ptr<NodeBase>> order;
    std::unordered_set<NodeBase*> done;
    auto disposeOne = [&](NodeBase& node) {
        done.insert(&node);
        order.push_back(node.shared_from_this());
        // Taken before runDisposers, which would otherwise remove the Listen edges itself and
        // leave their targets' holder counts above zero.
        const auto held = std::exchange(node.held, {});
        runDisposers(node);
        for (const auto& h : held) {
            h.target->subscribers.erase(h.id);
            if (!done.count(h.target) && --holders[h.target] == 0)
                ready.push(h.target);
        }
        node.disposed = true;
        node.release();
    };
    while (!ready.empty()) {
        NodeBase* node = ready.top();
        ready.pop();
        if (!done.count(node))
            disposeOne(*node);
    }
    // Only listeners that go in a circle can leave nodes behind.
    std::vector<NodeBase*> rest;
    for (const auto& [key, node] : m_nodes)
        if (!done.count(node.get()))
            rest.push_back(node.get());
    std::sort(rest.begin(), rest.end(), [&](auto* a, auto* b) { return later(b, a); });
    for (NodeBase* node : rest)
        if (!done.count(node))
            disposeOne(*node);

    // order still owns the nodes, so they are freed here one at a time in the order they were
    // disposed.
    for (auto& node : order) {
        m_nodes.erase(node->key());
        node.reset();
    }
    m_nodes.clear();
}

} // namespace reactive_detail
} // namespace tavrin
