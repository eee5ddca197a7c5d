// The block text field and the block editors at 1360 × 860: a keystroke in a
// 5,000-character markup field until it is laid out, highlighted and
// painted; the mention bar's search per typed letter among a realistic
// 100,000 tasks; a 12 × 60 table built, built and first painted, and
// painted again beside the bare QPainter anchor of the same run; a frame of
// a 500-bar line chart; a 10,000-bar chart editor built and a frame of it.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "widget_benchmarks.h"
#include "widgets/inspector/inspector_pane.h"

#include "models/pages/page_table.h"
#include "platform/reactive/provider_scope.h"
#include "platform/time/clock.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "theme/app_colors.h"
#include "state/repository/task_repository.h"
#include "widgets/inspector/page_blocks/block_field.h"
#include "widgets/inspector/page_blocks/chart_editor.h"
#include "widgets/inspector/page_blocks/table_editor.h"

#include <QApplication>
#include <QImage>
#include <QTextCursor>
#include <QTextEdit>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;
using widgets::page_blocks::BlockField;
using widgets::page_blocks::BlockFieldParams;

constexpr int kTasks = 100'000;
constexpr int kWidth = 1360, kHeight = 860;

// A fixed noon shared by the panes, the generated store and the search, so results do not shift
// with the day of the run.
DateTime benchNow() { return DateTime::local(2026, 5, 7, 12); }

// The window each view is measured in, at the benchmark's moment.
struct Pane : bench::InspectorPane {
    explicit Pane(std::shared_ptr<data::AppDatabase> db = nullptr, std::shared_ptr<state::TaskRepository> repo = nullptr)
        : InspectorPane(benchNow(), std::move(db), std::move(repo))
    {
    }
};

// Repeats the four lines until the text is long enough, then cuts it to exactly `size` characters.
// The cut may fall inside markup: a size of 10 gives "# A **head", with the bold left open.
QString markedUp(int size)
{
    const QStringList lines{
        QStringLiteral("# A **heading** of the block"),
        QStringLiteral("- [ ] call the *client* about the ==budget== draft"),
        QStringLiteral("- a bullet with `code` and ~~struck~~ words @[Plan](task-7)"),
        QStringLiteral("Plain text of a paragraph that wraps across the width of the page column."),
    };
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += lines[i % lines.size()] + u'\n';
    return text.left(size);
}

// One character typed in the middle of the field, then the frame painted.
void keystrokeIn5kMarkupField(benchmark::State& state)
{
    Pane pane;
    BlockFieldParams params;
    params.text = markedUp(5'000);
    params.multiline = true;
    params.markup = true;
    // Does nothing, so the time holds the field's own work and not that of an owner reacting to
    // the edit.
    params.onChanged = [](const QString&) {};
    auto* field = new BlockField(params, &pane.host);
    field->setGeometry(0, 0, 720, kHeight);
    pane.host.show();
    // The first layout and paint of the whole text happen here, outside the timing; the loop then
    // measures single edits only.
    QCoreApplication::processEvents();
    pane.paint(field);
    // This is a copy of the editor's cursor. Moving it does not move the editor's own, hence the
    // setTextCursor in the loop, while insertText on it still edits the shared document.
    QTextCursor cursor = field->editor()->textCursor();
    int i = 0;
    for (auto _ : state) {
        // Cycles through positions 2,500 to 2,699, which are always valid because the text starts
        // at 5,000 characters and only grows. Each round leaves its letter in, so the "chars"
        // counter ends above 5,000.
        cursor.setPosition(2'500 + (i++ % 200));
        field->editor()->setTextCursor(cursor);
        cursor.insertText(QStringLiteral("x"));
        // Work the edit has posted to the event loop runs here, so that it counts towards the
        // keystroke and is done before the paint.
        QCoreApplication::processEvents();
        pane.paint(field);
    }
    state.counters["chars"] = double(field->text().size());
    delete field;
}

// The search the bar awaits for one more typed letter (the bar itself only
// keeps six of the answer).
void mentionSearchPerLetter(benchmark::State& state)
{
    bench::Store& store = bench::realisticStore(kTasks, benchNow());
    const QStringList queries{QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rep"), QStringLiteral("repo")};
    int i = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<data::TaskBlock> tasks = bench::run(store.repo->search(queries[i++ % queries.size()], benchNow(), {}));
        // Overwritten each round, so the counter reports the last query alone: with 12 rounds that
        // is index 11 % 4 = 3, "repo".
        found = tasks.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

// A table whose first row stays as emptyGrid made it and whose other cells hold running numbers.
// With 12 columns and 60 rows, cell (1, 0) is 12 and the last one, (59, 11), is 719.
models::PageBlock grid(int columns, int rows)
{
    models::PageBlock table;
    table.id = QStringLiteral("t");
    table.kind = models::PageBlockKind::table;
    table.cells = models::emptyGrid(columns, rows);
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            table.cells[r][c] = QString::number(r * columns + c);
    table.totals = true;
    return table;
}

// The pane is never shown and nothing is painted, so this times construction, the height
// calculation and the resize.
void table12x60Built(benchmark::State& state)
{
    Pane pane;
    const models::PageBlock table = grid(12, 60);
    for (auto _ : state) {
        auto* editor = new widgets::page_blocks::TableEditor(table, {}, &pane.host);
        editor->setGeometry(0, 0, kWidth, editor->heightForWidth(kWidth));
        benchmark::DoNotOptimize(editor);
        // Deleting the editor is left out of the time, but has to happen each round, or editors
        // would pile up under the host.
        state.PauseTiming();
        delete editor;
        state.ResumeTiming();
    }
}

void table12x60Painted(benchmark::State& state)
{
    Pane pane;
    auto* editor = new widgets::page_blocks::TableEditor(grid(12, 60), {}, &pane.host);
    // Only the window's height, not the table's full one, so the frame matches that of
    // table12x60BuiltAndFirstPainted.
    editor->setGeometry(0, 0, kWidth, kHeight);
    pane.host.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        pane.paint(editor);
    delete editor;
}

// The first frame lays out each shown cell's line.
void table12x60BuiltAndFirstPainted(benchmark::State& state)
{
    Pane pane;
    pane.host.show();
    const models::PageBlock table = grid(12, 60);
    for (auto _ : state) {
        auto* editor = new widgets::page_blocks::TableEditor(table, {}, &pane.host);
        editor->setGeometry(0, 0, kWidth, kHeight);
        // Needed because the host is already visible: Qt keeps a child added to a shown parent
        // hidden until it is shown itself.
        editor->show();
        pane.paint(editor);
        state.PauseTiming();
        delete editor;
        state.ResumeTiming();
    }
}

// The values look scattered but are the same in every run. They run from -20 to 80, so bars fall
// on both sides of zero: the first four are -20, 17, 54 and -10. As 37 and 101 share no factor,
// each value comes once in every 101 bars.
models::PageBlock chart10k()
{
    models::PageBlock chart;
    chart.id = QStringLiteral("c");
    chart.kind = models::PageBlockKind::chartLine;
    for (int i = 0; i < 10'000; ++i)
        chart.bars.append({QStringLiteral("bar %1").arg(i), double((i * 37) % 101) - 20});
    return chart;
}

void chartEditor10000BarsBuilt(benchmark::State& state)
{
    Pane pane;
    const models::PageBlock chart = chart10k();
    for (auto _ : state) {
        auto* editor = new widgets::page_blocks::ChartEditor(chart, {}, &pane.host);
        editor->setGeometry(0, 0, kWidth, editor->heightForWidth(kWidth));
        benchmark::DoNotOptimize(editor);
        state.PauseTiming();
        delete editor;
        state.ResumeTiming();
    }
}

// The window's worth of the editor at its top, as the page shows it.
void chartEditor10000BarsFrame(benchmark::State& state)
{
    Pane pane;
    auto* editor = new widgets::page_blocks::ChartEditor(chart10k(), {}, &pane.host);
    // The editor gets its full height here, unlike the painted tables; the region passed to render
    // then limits the frame to the top 860 rows.
    editor->setGeometry(0, 0, kWidth, editor->heightForWidth(kWidth));
    pane.host.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // Clears the previous frame. Render is asked for children only, without the window
        // background, so pixels the editor leaves alone would otherwise keep old content.
        pane.image.fill(0xFF020202);
        editor->render(&pane.image, QPoint(), QRegion(0, 0, kWidth, kHeight), QWidget::DrawChildren);
        benchmark::DoNotOptimize(pane.image.constBits());
    }
    delete editor;
}

void lineChart500BarsFrame(benchmark::State& state)
{
    QList<models::PageBlockBar> bars;
    for (int i = 0; i < 500; ++i)
        bars.append({QString::number(i), double((i * 37) % 101) - 20});
    // Built once, so whatever the constructor prepares from the bars is not in the frame time. No
    // widget or pane is involved; the painter draws straight into the image.
    const widgets::page_blocks::LineChartPainter painter(bars, 0xFFF3EDE0, 0xFF121212);
    QImage image(kWidth, 110, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(0xFF020202);
        // Lives for one round only, so painting has ended before the next fill touches the image.
        QPainter p(&image);
        painter.paint(p, QRectF(0, 0, kWidth, 110));
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeIn5kMarkupField)->Unit(benchmark::kMillisecond);
// Twelve rounds are three full passes over the four queries, so each weighs the same in the mean.
// Another count should stay a multiple of four.
BENCHMARK(mentionSearchPerLetter)->Unit(benchmark::kMillisecond)->Iterations(12);
// The count is fixed because the library would otherwise add rounds until enough timed work had
// passed, and each of them also pays for an untimed delete.
BENCHMARK(table12x60Built)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(table12x60BuiltAndFirstPainted)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(table12x60Painted)->Unit(benchmark::kMillisecond);
BENCHMARK(lineChart500BarsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(chartEditor10000BarsBuilt)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(chartEditor10000BarsFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
