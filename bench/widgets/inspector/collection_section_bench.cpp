// A collection of 2,000 rows with 10 columns and 3 formulas among 100,000
// tasks, at 1360 × 860: the panel opened until the table is worked out and
// painted, and one cell typed and committed until the stored value is back
// in the table and painted, beside the bare QPainter anchor of the same run.

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "inspector_pane.h"
#include "widget_benchmarks.h"

#include "models/tasks/collection.h"
#include "models/tasks/tags_properties.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/inspector/collection_section.h"
#include "widgets/inspector/inspector_panel.h"
#include "widgets/inspector/task_sections.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrin;

// Times a collection table inside the inspector panel, both opening it and editing one cell.
// collectionId() seeds the store on its first call; Pane then opens a panel on that id and turns
// the event loop until the table has its rows. cellCommitUntilRepaint drives the table's own
// editor and waits for the text to come back, while cellWriteAlone calls the repository directly
// on the same column. The benchmarks work on one store, so edits stay in it for whatever runs
// next.
constexpr int kTasks = 100'000;
constexpr int kRows = 2'000;
constexpr int kColumns = 10;

DateTime benchNow() { return DateTime::local(2026, 5, 7, 8); }

// collectionId() writes its rows only once, so this has to hand back the same store on each call
// for them to be found.
bench::Store& store() { return bench::realisticStore(kTasks, benchNow()); }

// The collection and its rows, written once.
const QString& collectionId()
{
    // The lambda runs on the first call only. Benchmarks reach it before their loops, which keeps
    // the seeding out of the measured time.
    static const QString id = [] {
        QList<data::TaskBlock> rows;
        data::TaskBlock c;
        c.id = QStringLiteral("books");
        c.title = QStringLiteral("Books");
        c.start = benchNow();
        c.end = benchNow() + Duration::fromMinutes(30);
        c.createdAt = benchNow() - Duration::fromDays(30);
        c.updatedAt = c.createdAt;
        models::Collection def;
        for (int k = 0; k < kColumns; ++k)
            def.fields.append(QStringLiteral("col %1").arg(k));
        // The bracketed names must match the fields appended above. Row 7 holds 7, 10.5 and 1 in
        // its first three columns, so Total works out to 73.5 and Share to 5.25. Since col 2 is 0,
        // 1 or 2, the + 1 keeps the divisor from being zero.
        def.computed = {{QStringLiteral("Total"), QStringLiteral("[col 0] * [col 1]")},
                        {QStringLiteral("Share"), QStringLiteral("[col 1] / ([col 2] + 1)")},
                        {QStringLiteral("Days"), QStringLiteral("days([col 3])")}};
        c.collectionJson = def.encode();
        rows.append(c);
        for (int i = 0; i < kRows; ++i) {
            data::TaskBlock r;
            r.id = QStringLiteral("book-%1").arg(i);
            r.title = QStringLiteral("Book %1").arg(i);
            r.parentId = c.id;
            r.rootTaskId = c.id;
            // One minute apart gives each row its own creation time, in the order of its number.
            r.createdAt = c.createdAt + Duration::fromMinutes(i);
            r.updatedAt = r.createdAt;
            QList<models::TaskProperty> props;
            props.append({QStringLiteral("col 0"), QString::number(i % 40)});
            props.append({QStringLiteral("col 1"), QString::number((i * 7) % 13) + QStringLiteral(".5")});
            props.append({QStringLiteral("col 2"), QString::number(i % 3)});
            // Months stay within 1 to 9 and days within 10 to 19, so the fixed digits in the
            // pattern always form a valid date: row 12 gets 2026-04-12.
            props.append({QStringLiteral("col 3"), QStringLiteral("2026-0%1-1%2").arg(1 + i % 9).arg(i % 10)});
            props.append({QStringLiteral("col 4"), i % 2 ? QStringLiteral("yes") : QStringLiteral("no")});
            for (int k = 5; k < kColumns; ++k)
                props.append({QStringLiteral("col %1").arg(k), QStringLiteral("value %1-%2").arg(k).arg(i % 17)});
            r.propertiesJson = models::TaskProperty::encode(props);
            rows.append(r);
        }
        bench::run(store().db->run([rows](sql::Executor& e) {
            for (const data::TaskBlock& row : rows)
                data::upsertRow(e, row.toCompanion());
            return 0;
        }));
        return c.id;
    }();
    return id;
}

struct Pane : bench::InspectorPane {
    Pane() : InspectorPane(benchNow(), store().db, store().repo) { widgets::inspector::registerTaskSections(); }
    // A panel on the collection once its table of every row is shown.
    std::pair<widgets::inspector::InspectorPanel*, widgets::inspector::CollectionSection*> open()
    {
        auto* panel = new widgets::inspector::InspectorPanel(collectionId(), &host);
        panel->setGeometry(0, 0, kWidth, kHeight);
        widgets::inspector::CollectionSection* table = nullptr;
        // The rows arrive through the event loop, so each turn rebuilds the panel and looks the
        // section up afresh. The null checks come first because the section, and then its table,
        // may not exist yet on early turns.
        until([&] {
            panel->rebuildNow();
            table = panel->findChild<widgets::inspector::CollectionSection*>();
            return table && table->table() && table->table()->rows.size() == kRows;
        });
        paint(panel);
        // The caller deletes the panel; doing so also takes it out of host's children, so host
        // will not delete it again.
        return {panel, table};
    }
};

void firstPaint(benchmark::State& state)
{
    Pane pane;
    collectionId();
    delete pane.open().first; // the store's first read pays for later ones
    // The measured time covers building, waiting for the rows, painting and also destroying the
    // panel.
    for (auto _ : state)
        delete pane.open().first;
    state.counters["rows"] = kRows;
}

void cellCommitUntilRepaint(benchmark::State& state)
{
    Pane pane;
    auto [panel, table] = pane.open();
    int i = 0;
    const auto commitOnce = [&] {
        // 37 shares no factor with 2,000, so 2,000 commits in a row touch each row once. The third
        // commit, i = 2, writes v2 into row 74.
        const int r = (i * 37) % kRows;
        const QString value = QStringLiteral("v%1").arg(i++);
        // A cell's key is the row's id, a hyphen and the column name, as in "book-74-col 5".
        table->editCell(QStringLiteral("book-%1-col 5").arg(r));
        table->cellEditor()->setText(value);
        // setText does not emit this signal, and no Return key or focus change happens here, so it
        // is sent by hand to commit the edit.
        emit table->cellEditor()->editingFinished();
        pane.until([&] {
            // Relies on book-r standing at index r and on col 5 being the sixth cell; a different
            // row or column order would make this wait watch the wrong cell.
            panel->rebuildNow();
            return table->table()->rows[r].cells[5] == value;
        });
        pane.paint(panel);
    };
    commitOnce();
    for (auto _ : state)
        commitOnce();
    state.counters["rows"] = kRows;
    delete panel;
}

// The repository's part of a commit alone: the write of one cell.
void cellWriteAlone(benchmark::State& state)
{
    Pane pane;
    collectionId();
    int i = 0;
    for (auto _ : state) {
        // Takes the same rows and column as cellCommitUntilRepaint but opens no panel, so the two
        // times can be set side by side.
        bench::run(store().repo->setProperty(QStringLiteral("book-%1").arg((i * 37) % kRows), QStringLiteral("col 5"),
                                             QStringLiteral("w%1").arg(i)));
        ++i;
    }
}

} // namespace

BENCHMARK(bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(firstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(cellCommitUntilRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(cellWriteAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tavrin::bench::runWidgetBenchmarks(argc, argv);
}
