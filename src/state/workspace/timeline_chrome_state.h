#pragma once

// Holders the timeline's chrome shares with the canvas: the selected ping,
// whether the navigator strip is up, and whether the lane gutter is
// collapsed. None is stored; every run starts with no ping selected, the
// navigator hidden and the gutter collapsed.

#include "data/tables.h"
#include "platform/reactive/reactive.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

namespace tavrin::state {

extern const StateProvider<std::optional<QString>> selectedPingIdProvider;

inline constexpr int kNavigatorHideMs = 5000;

// Whether the navigator strip is shown. Timeline input pokes it up, and it
// hides 5 s after the last poke; while a pointer holds it (hold count above
// 0) no hide is pending.
class NavigatorPeek : public Notifier<bool> {
public:
    NavigatorPeek();
    ~NavigatorPeek() override;
    bool build(Ref& ref) override;

    void poke();
    void hold();
    // Never below 0; at 0 it pokes, so the countdown starts afresh.
    void release();

    int holdCount() const { return m_holds; }
    bool hidePending() const;
    // Milliseconds until the pending hide, or -1.
    int hideInMs() const;

private:
    void hide();
    bool disposed() const { return m_disposed; }

    int m_holds = 0;
    bool m_disposed = false;
    std::unique_ptr<QTimer> m_timer;
};

// Kept for the run.
extern const NotifierProvider<NavigatorPeek> navigatorPeekProvider;

// Every ping, by time, for the ping actions; dropped when nothing watches it.
extern const StreamProvider<QList<data::Marker>> allMarkersProvider;

// Collapsed at start: the lane names are hidden until the user opens them.
extern const StateProvider<bool> trackGutterCollapsedProvider;

} // namespace tavrin::state
