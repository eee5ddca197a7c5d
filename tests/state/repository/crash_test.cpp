// A store killed at random moments loses no edit it had reported done.
//
// The test runs this same executable as a child (filtered to this test, with
// the database path and a pipe in its environment). The child makes edits
// through TaskRepository and, for each, writes a "begin" line with the state
// the row should have afterwards and a "done" line with the state it read
// back. The parent kills the child with SIGKILL at a random moment, checks
// the file, and starts the next child on the same database.

#include "data/app_database.h"
#include "models/tasks/task_records.h"
#include "platform/base/random.h"
#include "platform/sql/executor.h"
#include "platform/time/clock.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tavrin::test {
namespace {

using data::TaskBlock;
using models::TaskPriority;

constexpr int kEditsPerChild = 1000;
constexpr int kKills = 20;
const char* const kDbVar = "TAVRIN_CRASH_DB";
const char* const kPipeVar = "TAVRIN_CRASH_PIPE";
const char* const kSeedVar = "TAVRIN_CRASH_SEED";
const QString kAbsent = QStringLiteral("absent");

// The fields the edits touch, as one line; "absent" when the row is gone.
QString stateOf(const std::optional<TaskBlock>& b)
{
    if (!b)
        return kAbsent;
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(b->title, b->priority)
        .arg(b->colorValue)
        .arg(b->start.microsecondsSinceEpoch())
        .arg(b->end.microsecondsSinceEpoch());
}

// The state with one field replaced (0 title ... 4 end).
QString withField(const QString& state, int field, const QString& value)
{
    QStringList parts = state.split(QLatin1Char('|'));
    parts[field] = value;
    return parts.join(QLatin1Char('|'));
}

// ---- the child ----

void report(int fd, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    // Lines are far below PIPE_BUF, so each write lands whole.
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::_Exit(3);
}

// The undo manager keeps the newest kMaxSteps steps; so does the model.
void remember(std::deque<std::pair<QString, QString>>& steps, const QString& id, const QString& before)
{
    steps.emplace_back(id, before);
    if (qsizetype(steps.size()) > state::UndoManager::kMaxSteps)
        steps.pop_front();
}

void runChild(const QString& path, int fd, quint32 seed)
{
    auto db = std::make_shared<data::AppDatabase>([path] { return path; });
    auto undo = std::make_shared<state::UndoManager>(db);
    auto repo = std::make_shared<state::TaskRepository>(db, undo);
    QRandomGenerator random(seed);
    QHash<QString, QString> states; // rows made by this child
    QHash<QString, qint64> homes;   // each row's own hour: its first start
    QStringList ids;                // rows that exist
    std::deque<std::pair<QString, QString>> steps; // (id, state before) per undo step, newest last
    // Every child works on its own days, far from the others'.
    const DateTime base = DateTime::local(2030, 1, 1).addDays(int(seed % 1000) * 10);
    int made = 0;

    for (int n = 0; n < kEditsPerChild; ++n) {
        const int pick = ids.isEmpty() ? 0 : int(random.bounded(10));
        if (pick == 0) {
            report(fd, QStringLiteral("begin"));
            const DateTime start = base.add(Duration::fromHours(made++));
            state::NewBlock options;
            options.title = QStringLiteral("Task %1").arg(n);
            const QString id = await(repo->createBlock(start, start.add(Duration::fromMinutes(45)), options)).id;
            ids.append(id);
            homes[id] = start.microsecondsSinceEpoch();
            remember(steps, id, kAbsent);
            states[id] = stateOf(await(db->getBlock(id)));
            report(fd, QStringLiteral("done\t%1\t%2").arg(id, states[id]));
            continue;
        }
        if (pick == 9 && !steps.empty()) {
            const auto [id, before] = steps.back();
            steps.pop_back();
            report(fd, QStringLiteral("begin\t%1\t%2").arg(id, before));
            await(undo->undo());
            states[id] = stateOf(await(db->getBlock(id)));
            report(fd, QStringLiteral("done\t%1\t%2").arg(id, states[id]));
            if (states[id] == kAbsent)
                ids.removeAll(id);
            continue;
        }
        const QString id = ids[int(random.bounded(quint32(ids.size())))];
        const QString before = states[id];
        QString expected;
        std::function<Task<std::optional<TaskBlock>>()> edit;
        if (pick <= 3) {
            const QString title = QStringLiteral("Title %1").arg(n);
            expected = withField(before, 0, title);
            edit = [&, title] { return repo->setTitle(id, title); };
        } else if (pick <= 5) {
            const auto priority = TaskPriority(random.bounded(5));
            expected = withField(before, 1, models::toName(priority));
            edit = [&, priority] { return repo->setPriority(id, priority); };
        } else if (pick <= 6) {
            const quint32 color = 0xFF000000u | random.bounded(0x1000000u);
            expected = withField(before, 2, QString::number(color));
            edit = [&, color] { return repo->setColor(id, color); };
        } else {
            // Forward and back within the row's own hour.
            const qint64 startUs = before.split(QLatin1Char('|'))[3].toLongLong();
            const Duration delta = Duration::fromMinutes(startUs == homes[id] ? 15 : -15);
            expected = withField(withField(before, 3, QString::number(startUs + delta.inMicroseconds())), 4,
                                 QString::number(before.split(QLatin1Char('|'))[4].toLongLong() +
                                                 delta.inMicroseconds()));
            edit = [&, delta] { return repo->moveBlock(id, delta); };
        }
        report(fd, QStringLiteral("begin\t%1\t%2").arg(id, expected));
        (void)await(edit());
        remember(steps, id, before);
        states[id] = stateOf(await(db->getBlock(id)));
        report(fd, QStringLiteral("done\t%1\t%2").arg(id, states[id]));
    }
    await(db->close());
}

// ---- the parent ----

struct ChildRun {
    QList<QByteArray> lines; // everything the child wrote before it died
    bool killed = false;
};

// Starts the child, kills it once it has reported killAfter edits (and a
// random few microseconds more), and collects every line it wrote.
ChildRun runAndKill(const QString& path, quint32 seed, int killAfter, QRandomGenerator& random)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string filter = "--gtest_filter=StoreCrash.KilledStoreKeepsEveryReportedEdit";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kDbVar) + "=" + path.toStdString());
    env.push_back(std::string(kPipeVar) + "=" + std::to_string(fds[1]));
    env.push_back(std::string(kSeedVar) + "=" + std::to_string(seed));
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = self, arg1 = filter;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    ::close(fds[1]);

    ChildRun run;
    QByteArray pending;
    int done = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            run.lines.append(pending.left(end));
            if (pending.startsWith("done"))
                ++done;
            pending.remove(0, end + 1);
        }
        if (!run.killed && done >= killAfter) {
            ::usleep(random.bounded(3000u));
            ::kill(pid, SIGKILL);
            run.killed = true;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!run.killed)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed on its own";
    return run;
}

QString integrityOf(data::AppDatabase& db)
{
    return await(db.run([](sql::Executor& e) {
        const auto rows = e.select(QStringLiteral("PRAGMA integrity_check"));
        return rows.size() == 1 ? sql::describe(rows[0].at(0)) : QStringLiteral("no verdict");
    }));
}

TEST(StoreCrash, KilledStoreKeepsEveryReportedEdit)
{
    if (const char* path = std::getenv(kDbVar)) {
        runChild(QString::fromUtf8(path), std::atoi(std::getenv(kPipeVar)),
                 quint32(std::strtoul(std::getenv(kSeedVar), nullptr, 10)));
        return;
    }

    TempHome home;
    const QString path = home.path() + QStringLiteral("/crash.sqlite");
    QRandomGenerator random(20);
    // Per row: the state of its last done edit, and while an edit is in
    // flight the state it would leave.
    QHash<QString, QString> expected;
    int killed = 0;
    for (int round = 0; round < kKills; ++round) {
        const int killAfter = int(random.bounded(quint32(kEditsPerChild)));
        const ChildRun run = runAndKill(path, quint32(round + 1), killAfter, random);
        killed += run.killed ? 1 : 0;

        std::optional<std::pair<QString, QString>> inFlight;
        for (const QByteArray& line : run.lines) {
            const QStringList parts = QString::fromUtf8(line).split(QLatin1Char('\t'));
            if (parts[0] == QLatin1String("begin")) {
                inFlight.reset();
                if (parts.size() == 3)
                    inFlight = {parts[1], parts[2]};
            } else {
                ASSERT_EQ(parts.size(), 3) << line.constData();
                if (inFlight)
                    ASSERT_EQ(parts[2], inFlight->second) << "the child's edit did not do what it said";
                expected[parts[1]] = parts[2];
                inFlight.reset();
            }
        }

        // Opening runs the app's own open path; the first thing it does is the check.
        auto db = std::make_shared<data::AppDatabase>([path] { return path; });
        ASSERT_EQ(integrityOf(*db), QStringLiteral("'ok'")) << "after kill " << round + 1;
        QHash<QString, QString> rows;
        for (const TaskBlock& b : await(db->getAllBlocks()))
            rows[b.id] = stateOf(b);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const QString stored = rows.value(it.key(), kAbsent);
            if (inFlight && inFlight->first == it.key() && stored == inFlight->second) {
                *it = stored; // the edit in flight was committed: it counts from now on
                continue;
            }
            ASSERT_EQ(stored, *it) << "row " << it.key().toStdString() << " after kill " << round + 1;
        }
        await(db->close());
    }
    EXPECT_GE(killed, kKills - 2) << "most children must die mid-run, not finish";
    EXPECT_GT(expected.size(), kKills * 10) << "too few rows checked to mean anything";
}

} // namespace
} // namespace tavrin::test
