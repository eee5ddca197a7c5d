// The notes of the inspector at 1360 × 860: a keystroke in a 20,000-character
// marked-up note until the editor is painted again, beside the bare QPainter
// anchor of the same run; a mebibyte of marked-up lines pasted into an
// empty note until it is painted and until its save is handed over; and the links section of a task among a realistic
// 100,000 after one edit that adds a link to it (or takes it out), until it
// lists it, with the CPU of every thread per edit.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "bench_support.h"
#include "widget_benchmarks.h"
#include "widgets/inspector/inspector_pane.h"

#include "models/text/block_link.h"
#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "theme/app_colors.h"
#include "widgets/inspector/description_editor.h"
#include "widgets/inspector/notes_sections.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTextCursor>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;
using widgets::inspector::DescriptionEditor;
using widgets::inspector::LinksSection;
using widgets::inspector::PageWrites;
using widgets::inspector::SectionContext;

constexpr int kTasks = 100'000;
constexpr int kWidth = 1360, kHeight = 860;

DateTime benchNow() { return DateTime::local(2026, 5, 7, 12); }

// Lines of every kind the live markup draws, to 20,000 characters.
QString markedUpNote()
{
    const QStringList lines{
        QStringLiteral("# Review of the **quarter**"),
        QStringLiteral("- [ ] call the *client* about the ==budget== draft"),
        QStringLiteral("- a bullet with `code` and ~~struck~~ words and a link @[Plan](task-7)"),
        QStringLiteral("> a quote that runs on for a while about the team and the roadmap"),
        QStringLiteral("1. numbered **bold *and italic* text** in one line"),
        QStringLiteral("Plain text of a paragraph that wraps across the width of the inspector column."),
    };
    QString text;
    for (int i = 0; text.size() < 20'000; ++i)
        text += lines[i % lines.size()] + u'\n';
    return text.left(20'000);
}

// The window each view is measured in, at the benchmark's moment.
struct Pane : bench::InspectorPane {
    explicit Pane(std::shared_ptr<data::AppDatabase> db = nullptr, std::shared_ptr<state::TaskRepository> repo = nullptr)
        : InspectorPane(benchNow(), std::move(db), std::move(repo))
    {
    }
};

// One character typed in the middle of the note, then the frame painted.
void keystrokeIn20kNote(benchmark::State& state)
{
    Pane pane;
    SectionContext ctx;
    ctx.task.id = QStringLiteral("note");
    ctx.pageText = markedUpNote();
    auto writes = std::make_shared<PageWrites>();
    writes->description = [](QString, std::optional<QString>) {};
    ctx.writes = writes;
    auto* editor = new DescriptionEditor(ctx, &pane.host);
    editor->setGeometry(0, 0, kWidth, kHeight);
    editor->show();
    QCoreApplication::processEvents();
    pane.paint(editor);
    QTextCursor cursor = editor->field()->textCursor();
    int i = 0;
    for (auto _ : state) {
        cursor.setPosition(10'000 + (i++ % 200));
        editor->field()->setTextCursor(cursor);
        cursor.insertText(QStringLiteral("x"));
        QCoreApplication::processEvents();
        pane.paint(editor);
    }
    state.counters["chars"] = double(editor->text().size());
    delete editor;
}

// A pasted document: 1 MiB of marked-up lines into an empty note, then the
// frame painted, then the pause run out until the save is handed over.
void pasteOneMebibyte(benchmark::State& state)
{
    Pane pane;
    const QString line = QStringLiteral("- **plan** the ==launch== with `code` and [[links and @people\n");
    const QString big = line.repeated((1 << 20) / line.size() + 1);
    double toSaveMs = 0;
    for (auto _ : state) {
        SectionContext ctx;
        ctx.task.id = QStringLiteral("note");
        auto writes = std::make_shared<PageWrites>();
        bool saved = false;
        writes->description = [&saved](QString, std::optional<QString>) { saved = true; };
        ctx.writes = writes;
        auto* editor = new DescriptionEditor(ctx, &pane.host);
        editor->setGeometry(0, 0, kWidth, kHeight);
        editor->show();
        QCoreApplication::processEvents();
        editor->field()->setFocus();
        QElapsedTimer timer;
        timer.start();
        editor->field()->insertPlainText(big);
        QCoreApplication::processEvents();
        pane.paint(editor);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QElapsedTimer pause;
        pause.start();
        while (!saved && pause.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Past the 400 ms pause: what the save costs beyond it.
        toSaveMs += double(pause.elapsed()) - 400.0;
        delete editor;
    }
    state.counters["save_after_pause_ms"] = toSaveMs / double(state.iterations());
    state.counters["chars"] = double(big.size());
}

// A token to the watched task written into another task's notes, until the
// section lists the new back link.
void linksAfterOneEdit(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(kTasks, benchNow());
    Pane pane(store.db, store.repo);
    const QString target = QStringLiteral("task-%1").arg(kTasks / 2);
    SectionContext ctx;
    ctx.task = *bench::run(store.db->getBlock(target));
    auto* links = new LinksSection(ctx, &pane.host);
    links->setGeometry(0, 0, kWidth, kHeight);
    links->show();
    const auto settle = [&](auto done) {
        for (int n = 0; n < 100000 && !done(); ++n) {
            bench::run(store.db->run([](sql::Executor&) { return 0; }));
            QCoreApplication::processEvents();
        }
    };
    // The section's first reading, before any edit is timed.
    int rounds = 0;
    settle([&] { return ++rounds > 200; });
    int i = 0;
    const double cpuBefore = bench::processCpuSeconds();
    for (auto _ : state) {
        // A link added, then taken out of the same task again: each edit
        // changes what the section lists.
        const QString source = QStringLiteral("task-%1").arg(((i / 2) * 7919 + 1) % kTasks);
        const qsizetype before = links->incoming().size();
        const bool add = i++ % 2 == 0;
        const QString text = add ? QStringLiteral("see ") + models::BlockLink::token(QStringLiteral("T"), target)
                                 : QStringLiteral("no link here");
        bench::run(store.repo->setDescription(source, text));
        settle([&] { return links->incoming().size() != before || source == target; });
        pane.paint(links);
    }
    // Every thread's, the store's worker and the pool's too.
    state.counters["cpu_ms_per_edit"] = (bench::processCpuSeconds() - cpuBefore) * 1000 / double(state.iterations());
    state.counters["incoming"] = double(links->incoming().size());
    delete links;
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeIn20kNote)->Unit(benchmark::kMillisecond);
BENCHMARK(pasteOneMebibyte)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(linksAfterOneEdit)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
