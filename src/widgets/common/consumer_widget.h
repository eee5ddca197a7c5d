#pragma once

#include "platform/reactive/provider_scope.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace tavrin {

// What a widget uses to watch providers. A value watched while the widget
// builds (the default) or paints is watched until the next pass of the same
// kind no longer asks for it; a change calls the owner's change handler with
// the kind. Every subscription goes with this object. The container is the
// one of ProviderScope::of(owner), found on first use.
class WidgetRef {
public:
    enum class Phase { Build, Paint };

    explicit WidgetRef(QWidget* owner);
    ~WidgetRef();
    WidgetRef(const WidgetRef&) = delete;
    WidgetRef& operator=(const WidgetRef&) = delete;

    void setOnChange(std::function<void(Phase)> onChange) { m_onChange = std::move(onChange); }

    template <typename P>
    typename P::Value watch(const P& provider)
    {
        ProviderContainer& c = container();
        const Phase phase = m_phase;
        m_watches[index(phase)].push_back(c.listen(provider, [this, phase](const auto&) { changed(phase); }));
        return c.read(provider);
    }

    template <typename P>
    typename P::Value read(const P& provider)
    {
        return container().read(provider);
    }

    // A listener for the life of this object.
    template <typename P, typename F>
    void listen(const P& provider, F onChange, ListenOptions options = {})
    {
        m_listens.push_back(container().listen(provider, std::move(onChange), std::move(options)));
    }

    ProviderContainer& container();

    // Marks one build or paint pass: watches of the pass before that are not
    // made again are dropped when the pass ends.
    class Pass {
    public:
        Pass(WidgetRef& ref, Phase phase);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        WidgetRef& m_ref;
        Phase m_outer;
        std::vector<Subscription> m_previous;
    };

private:
    static std::size_t index(Phase phase) { return phase == Phase::Build ? 0 : 1; }
    void changed(Phase phase);

    QPointer<QWidget> m_owner;
    QPointer<ProviderScope> m_scope;
    std::function<void(Phase)> m_onChange;
    Phase m_phase = Phase::Build;
    std::array<std::vector<Subscription>, 2> m_watches;
    std::vector<Subscription> m_listens;
};

// A widget that watches providers: watch() in rebuild() (and anywhere but
// paintEvent) asks for rebuild() on the next event-loop turn when the value
// changes; watch() in paintEvent asks for a repaint. The first rebuild runs
// on the next turn after construction, or at once with rebuildNow(). Failures
// thrown by a queued rebuild or a paint are written to the debug output.
class ConsumerWidget : public QWidget {
    Q_OBJECT

public:
    explicit ConsumerWidget(QWidget* parent = nullptr);
    ~ConsumerWidget() override;

    // Runs rebuild() now, as a build pass.
    void rebuildNow();
    // Runs rebuildNow() on the next turn of the event loop; repeated requests
    // before then run it once.
    void requestRebuild();

protected:
    template <typename P>
    typename P::Value watch(const P& provider)
    {
        return m_ref.watch(provider);
    }
    template <typename P>
    typename P::Value read(const P& provider)
    {
        return m_ref.read(provider);
    }
    template <typename P, typename F>
    void listen(const P& provider, F onChange, ListenOptions options = {})
    {
        m_ref.listen(provider, std::move(onChange), std::move(options));
    }
    WidgetRef& ref() { return m_ref; }
    ProviderContainer& container() { return m_ref.container(); }

    // Reads the watched values into the widget; the default repaints.
    virtual void rebuild();

    bool event(QEvent* event) override;

private:
    WidgetRef m_ref;
    bool m_rebuildQueued = false;
};

} // namespace tavrin
