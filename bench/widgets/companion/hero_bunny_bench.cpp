// The dashboard bunny: one tick of a walk with the layout it makes (the
// sprite, the shadow and the bubble moved), and one line of its voice,
// beside the bare QPainter anchor of the same run.
#include "bare_painter_anchor.h"
#include "widget_benchmarks.h"

#include "models/companion/bunny_voice.h"
#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "state/settings/companion_settings_provider.h"
#include "theme/bunny_coat.h"
#include "theme/theme_pack_providers.h"
#include "widgets/companion/hero_bunny.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

// The loop calls tick() itself and processes no events in between, so the figure holds only what a
// tick does directly.
void walkingTick(benchmark::State& state)
{
    QWidget host;
    host.resize(1360, 430);
    models::CompanionSettings settings;
    settings.bunnyChat = 0;
    // No pointer is kept, as the host is the scope's parent and deletes it. It has to exist before
    // the bunny is made under the same host.
    new ProviderScope({state::companionSettingsProvider.overrideWithValue(settings),
                       theme::activeThemePackProvider.overrideWithValue(theme::themePackById(QStringLiteral("bunny"))),
                       theme::bunnyCoatProvider.overrideWithValue(0xFFC9D8C0)},
                      &host);
    auto* bunny = new widgets::HeroBunny(false, &host, std::make_shared<ManualTicker>());
    bunny->setGeometry(host.rect());
    host.show();
    QApplication::processEvents();
    widgets::HeroBunnyState& st = bunny->state();
    // The state is set by hand so that every tick meets the same situation: a walk under way with
    // a line of speech that ends at 1e12, far beyond what the clock reaches here.
    st.greetedPart = widgets::HeroBunny::partOfDay(Clock::current().now().hour());
    st.speech = QStringLiteral("phase one of my evil plan: you drink some water.");
    st.speechEnd = 1e12;
    st.walking = true;
    for (auto _ : state) {
        // The end of the walk is pushed to 100 past the bunny's own clock before each tick, so the
        // walk cannot run out, however many iterations there are.
        st.moveEnd = st.clock + 100;
        bunny->tick();
        benchmark::DoNotOptimize(st.position);
    }
    QApplication::processEvents();
}

void voiceLine(benchmark::State& state)
{
    // One voice serves the whole run, so whatever it keeps from one line to the next carries over
    // between iterations.
    models::BunnyVoice voice;
    const models::BunnyContext ctx{1, 60, 9, QStringLiteral("koi"), 3, 16};
    // The argument is cast straight to the enum, so the labels below hold only while 0 and 1 keep
    // their meaning there.
    const auto moment = models::BunnyMoment(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(voice.say(moment, models::CompanionEdge::spicy, ctx));
    state.SetLabel(state.range(0) == 0 ? "idle" : "done");
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(walkingTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(voiceLine)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(1);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
