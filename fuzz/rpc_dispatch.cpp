// JSON-RPC dispatch against a store. The first byte picks a tool and the rest
// is its argument object; with the top bit set the rest is a whole JSON-RPC
// message instead. Every input runs on a fresh copy of one small database,
// so that a finding reproduces from its input alone. Every call must answer,
// with a result or an error, and leave the database sound.
#include "fuzz_support.h"

#include "data/app_database.h"
#include "mcp/mcp_server.h"
#include "mcp/tavrix_tools.h"
#include "platform/base/random.h"
#include "platform/sql/executor.h"
#include "platform/time/clock.h"
#include "state/repository/task_repository.h"
#include "state/repository/undo_manager.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tavrin;
using namespace tavrin::mcp;

namespace {

// Counting ids after `from`: the template's tasks are ..0001 to ..0003, and
// the calls' new rows start at ..1001.
class Ids : public UuidSource {
public:
    explicit Ids(qint64 from) : m_next(from) {}
    QString v4() override { return QStringLiteral("00000000-0000-4000-8000-%1").arg(++m_next, 12, 10, QLatin1Char('0')); }

private:
    qint64 m_next;
};

QTemporaryDir* folder = nullptr;
QString templatePath, dbPath;
std::vector<QString> toolNames;

struct Store {
    std::shared_ptr<data::AppDatabase> db;
    std::shared_ptr<state::UndoManager> undo;
    std::shared_ptr<state::TaskRepository> repo;

    explicit Store(qint64 idsFrom)
        : db(std::make_shared<data::AppDatabase>([] { return dbPath; })),
          undo(std::make_shared<state::UndoManager>(db)),
          repo(std::make_shared<state::TaskRepository>(db, undo, state::CompanionHooks{},
                                                       std::make_shared<Ids>(idsFrom), 7))
    {
    }
    ~Store() { test::await(db->close()); }
};

void removeDatabase(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

state::NewBlock titled(const char* title)
{
    state::NewBlock options;
    options.title = QString::fromUtf8(title);
    return options;
}

// Two tasks on the day and one in the tray.
void makeTemplate()
{
    dbPath = templatePath;
    Store store(0);
    auto& repo = *store.repo;
    const auto at = [](int hour) { return DateTime::local(2025, 3, 10, hour); };
    (void)test::await(repo.createBlock(at(9), at(10), titled("Write the report")));
    (void)test::await(repo.createBlock(at(11), at(12), titled("Call the bank")));
    (void)test::await(repo.createUnscheduled(QStringLiteral("Buy milk")));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    folder = new QTemporaryDir;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        setenv(name, QFile::encodeName(folder->path()).constData(), 1);
    static ScopedClock clock(DateTime::local(2025, 3, 10, 8, 0));
    templatePath = folder->path() + QStringLiteral("/template.sqlite");
    makeTemplate();
    dbPath = folder->path() + QStringLiteral("/tavrix.sqlite");
    for (const McpTool& tool : buildTavrixTools(nullptr))
        toolNames.push_back(tool.name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::optional<Json> message;
    const auto rest = fuzz::bytes(data + 1, size - 1);
    if (data[0] & 0x80) {
        message = json::tryParse(rest);
    } else if (auto args = json::tryParse(rest); args && args->is_object()) {
        message = Json::object();
        (*message)["jsonrpc"] = "2.0";
        (*message)["id"] = 1;
        (*message)["method"] = "tools/call";
        Json params = Json::object();
        params["name"] = json::fromQString(toolNames[data[0] % toolNames.size()]);
        params["arguments"] = std::move(*args);
        (*message)["params"] = std::move(params);
    }
    if (!message)
        return 0;

    removeDatabase(dbPath);
    fuzz::check(QFile::copy(templatePath, dbPath), "cannot copy the template database");
    {
        Store store(1000);
        const McpServer server(buildTavrixTools(store.repo));
        const auto answer = test::await(server.handle(std::move(*message)));
        if (answer)
            fuzz::check(answer->contains("result") != answer->contains("error"), "neither result nor error");
        const auto verdict = test::await(store.db->run([](sql::Executor& e) {
            const auto rows = e.select(QStringLiteral("PRAGMA integrity_check"));
            return rows.size() == 1 ? sql::describe(rows[0].at(0)) : QStringLiteral("no verdict");
        }));
        fuzz::check(verdict == QStringLiteral("'ok'"), "database damaged", verdict);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
