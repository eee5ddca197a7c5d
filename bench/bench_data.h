#pragma once

// A seeded database as years of use leave it: 20 lanes, tasks over five years
// up to two weeks ahead, two or three a day on each lane, finished, missed or
// still to come, with titles, descriptions, checklists, tags, ratings, a
// history of edits, pages of blocks and now and then a second page. The same
// seed gives the same rows.

#include "bench_store.h"
#include "data/table_ops.h"
#include "models/pages/block_page.h"
#include "models/pages/page_block.h"
#include "models/pages/page_layout.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_records.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace tavrin::bench {

inline constexpr int kRealisticLanes = 20;

// Words of the generated text; "zephyr" is kept rare, for a search that finds
// a handful of tasks.
inline const QStringList& benchWords()
{
    static const QStringList words = QStringLiteral(
        "write review plan call email draft budget report meeting team client design sketch refactor test deploy "
        "garden groceries laundry dentist gym run swim read book notes invoice taxes travel flights hotel party "
        "birthday gift cake clean kitchen fix bike car service insurance bank friday weekly sync standup roadmap "
        "launch slides research paper chapter lecture study exam piano practice guitar yoga walk dog vet school "
        "pickup dinner lunch breakfast recipe shopping list ideas brainstorm journal reflect inbox backlog sprint "
        "retro hiring interview onboarding contract lawyer doctor pharmacy renew passport visa movers boxes paint")
                                         .split(u' ');
    return words;
}

class RealisticRows {
public:
    RealisticRows(std::uint64_t seed, DateTime now) : m_random(seed), m_now(now) {}

    // Row i of n: the rows come in time order, lane by lane inside a day.
    data::TaskBlock row(int i, int n)
    {
        const qint64 days = 5 * 365 + 14;
        const qint64 day = qint64(i) * days / n;
        const qint64 firstOfDay = (day * n + days - 1) / days;
        const int j = int(i - firstOfDay); // the task's place in its day
        const int lane = int((j + day) % kRealisticLanes);
        const DateTime dayStart = (m_now - Duration::fromDays(5 * 365)).dateOnly().addDays(int(day));
        const DateTime start =
            dayStart + Duration::fromHours(7 + 3 * (j / kRealisticLanes)) + Duration::fromMinutes(5 * pick(12));
        const Duration length = Duration::fromMinutes(15 + 15 * pick(8));

        data::TaskBlock b = taskRow(i, start, length, start - Duration::fromDays(1 + pick(10)));
        b.trackId = laneId(lane);
        b.title = sentence(2 + pick(3));
        b.colorValue = 0xFF000000 | m_random.bounded(0x1000000u);
        b.priority = QStringList{"none", "none", "low", "medium", "high"}.at(pick(5));
        if (pick(2) == 0)
            b.description = sentence(5 + pick(20));
        if (i % 997 == 0)
            b.title += QStringLiteral(" zephyr");

        const bool past = b.end < m_now;
        QList<models::HistoryEvent> history{{b.createdAt, models::HistoryEventType::created, QStringLiteral("Created")}};
        for (int k = pick(4); k > 0; --k)
            history.append({b.createdAt + Duration::fromHours(k), models::HistoryEventType::moved,
                             QStringLiteral("09:00 → 10:00")});
        if (past) {
            const int fate = pick(10);
            b.state = fate < 7 ? QStringLiteral("completed") : fate < 9 ? QStringLiteral("missed") : QStringLiteral("partial");
            history.append({b.end, fate < 7 ? models::HistoryEventType::completed : models::HistoryEventType::missed,
                            QString()});
            if (fate < 7 && pick(3) == 0)
                b.rating = 1 + pick(5);
        }
        b.historyJson = models::encodeHistory(history);

        if (pick(5) < 2) {
            QList<models::ChecklistItem> items;
            for (int k = 1 + pick(6); k > 0; --k) {
                models::ChecklistItem item;
                item.id = nextId();
                item.text = sentence(2 + pick(4));
                item.done = past && pick(2) == 0;
                items.append(item);
            }
            b.checklistJson = models::encodeChecklist(items);
        }
        if (pick(10) < 3) {
            QStringList tags;
            for (int k = 1 + pick(3); k > 0; --k)
                tags << benchWords().at(pick(20));
            b.tagsJson = models::TaskTag::encode(tags);
        }

        QList<models::PageBlock> blocks = models::defaultPageBlocks([this] { return nextId(); });
        if (pick(5) == 0) {
            models::PageBlock text = models::blankPageBlock(models::PageBlockKind::text, [this] { return nextId(); });
            text.body = sentence(10 + pick(30));
            blocks.append(text);
        }
        models::PageLayout layout;
        layout.blocks = blocks;
        b.pageBlocksJson = layout.encode();
        if (pick(20) == 0) {
            models::BlockPage page;
            page.id = QStringLiteral("p2");
            page.title = sentence(2);
            page.description = sentence(8 + pick(20));
            b.additionalPagesJson = models::encodeAdditionalPages({page});
        }
        return b;
    }

    // Fills a store's database with n rows and the 20 lanes.
    static void fill(sql::Executor& e, int n, std::uint64_t seed, DateTime now)
    {
        addLanes(e, kRealisticLanes, now - Duration::fromDays(5 * 365));
        RealisticRows rows(seed, now);
        for (int i = 0; i < n; ++i)
            data::upsertRow(e, rows.row(i, n).toCompanion());
    }

private:
    int pick(int n) { return int(m_random.bounded(n)); }
    QString nextId() { return QStringLiteral("b%1").arg(++m_ids); }
    QString sentence(int words)
    {
        QStringList out;
        for (int k = 0; k < words; ++k)
            out << benchWords().at(pick(int(benchWords().size())));
        out.front()[0] = out.front()[0].toUpper();
        return out.join(u' ');
    }

    QRandomGenerator m_random;
    DateTime m_now;
    qint64 m_ids = 0;
};

// One realistic store (seed 42) per size, made on first use; asking for
// another size closes the previous one, so a run holds one at a time.
inline Store& realisticStore(int tasks, const DateTime& now)
{
    static int held = 0;
    static std::unique_ptr<Store> store;
    static const bool closesInTime = [] {
        beforeAppEnds().push_back([] { store.reset(); });
        return true;
    }();
    (void)closesInTime;
    if (held != tasks || !store) {
        store.reset();
        store = std::make_unique<Store>([tasks, now](sql::Executor& e) { RealisticRows::fill(e, tasks, 42, now); });
        held = tasks;
    }
    return *store;
}

// What search_everything reads besides tasks: 200 pins (a quarter of two
// lines), a year of daily notes and 300 board cards, a third of them
// labelled; card i sits on the board of taskOfCard(i), none when it is empty.
template <typename TaskOfCard>
void addSearchExtras(sql::Executor& e, const DateTime& now, TaskOfCard taskOfCard)
{
    QRandomGenerator random(11);
    const auto sentence = [&random](int words) {
        QStringList out;
        for (int k = 0; k < words; ++k)
            out << benchWords().at(int(random.bounded(int(benchWords().size()))));
        return out.join(u' ');
    };
    for (int i = 0; i < 200; ++i) {
        data::Pin pin;
        pin.id = QStringLiteral("pin-%1").arg(i);
        pin.body = sentence(3 + i % 12) + (i % 4 == 0 ? QStringLiteral("\n") + sentence(6) : QString());
        pin.colorValue = 0xFF8B5CF6;
        pin.position = i;
        pin.createdAt = now;
        data::upsertRow(e, pin.toCompanion());
    }
    for (int d = 0; d < 365; ++d) {
        data::DailyNote note;
        note.day = now.dateOnly().addDays(-d);
        note.description = sentence(10 + d % 20);
        note.updatedAt = now;
        data::upsertRow(e, note.toCompanion());
    }
    for (int i = 0; i < 300; ++i) {
        data::BoardItem card;
        card.id = QStringLiteral("card-%1").arg(i);
        card.blockId = taskOfCard(i);
        card.kind = QStringLiteral("note");
        card.content = sentence(4 + i % 10);
        if (i % 3 == 0)
            card.label = sentence(2);
        card.x = 40.0 * i;
        card.y = 40.0;
        card.width = 220;
        card.height = 140;
        card.z = i + 1;
        card.createdAt = now;
        card.updatedAt = now;
        data::upsertRow(e, card.toCompanion());
    }
}

} // namespace tavrin::bench
