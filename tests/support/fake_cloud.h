#pragma once

// Fakes of the backup's sync service, the configuration host and the
// download host of the updates, on the scripted loopback server.

#include "platform/text/json.h"
#include "support/fake_http_server.h"

#include <QCryptographicHash>
#include <QMap>
#include <QString>

#include <algorithm>
#include <optional>

namespace tavrin::test {

// POST "/sync/v1/pull" and "/sync/v1/push" with a bearer token: rows kept by
// id in arrival order; a pull answers the rows stored after "since", a page
// at a time; a push past `capacity` rows answers "full" and stores nothing.
class FakeSyncService : public FakeHttpServer {
public:
    struct Stored {
        qint64 updatedAt = 0;
        qint64 start = 0;
        bool deleted = false;
        QString data;
        qint64 seq = 0;
    };

    explicit FakeSyncService(QByteArray token = "tok") : m_token(std::move(token))
    {
        handle("POST", "/sync/v1/pull", [this](const RecordedRequest& r) { return pull(r); });
        handle("POST", "/sync/v1/push", [this](const RecordedRequest& r) { return push(r); });
    }

    // A row written by another device.
    void put(const QString& id, const json::Json& data, qint64 updatedAt)
    {
        store(id, Stored{updatedAt, 0, false, json::writeQ(data), 0});
    }
    // A pull entry as the service would send it, whatever it holds.
    void putRaw(const QString& id, const QString& data) { store(id, Stored{0, 0, false, data, 0}); }

    const QMap<QString, Stored>& rows() const { return m_rows; }
    qint64 capacity = 1'000'000;
    int pageSize = 100;
    int delayMs = 0; // of every reply
    // The ids of each push, in order.
    QList<QStringList> pushes;

private:
    void store(const QString& id, Stored row)
    {
        row.seq = ++m_seq;
        m_rows[id] = std::move(row);
    }
    bool authorised(const RecordedRequest& r) const { return r.headers.value("authorization") == "Bearer " + m_token; }

    FakeReply pull(const RecordedRequest& r)
    {
        if (!authorised(r))
            return FakeReply{401, R"({"error":"unauthorised"})"};
        const json::Json body = json::parse(r.body);
        const qint64 since = body.value("since", qint64(0));
        QList<std::pair<qint64, QString>> after;
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (it->seq > since)
                after.append({it->seq, it.key()});
        }
        std::sort(after.begin(), after.end());
        json::Json rows = json::Json::array();
        qint64 next = since;
        for (qsizetype i = 0; i < after.size() && i < pageSize; ++i) {
            rows.push_back({{"id", after[i].second.toStdString()}, {"data", m_rows[after[i].second].data.toStdString()}});
            next = after[i].first;
        }
        json::Json reply = {{"rows", rows}, {"next", next}, {"more", after.size() > pageSize}};
        return FakeReply{200, QByteArray::fromStdString(json::write(reply)), delayMs};
    }

    FakeReply push(const RecordedRequest& r)
    {
        if (!authorised(r))
            return FakeReply{401, R"({"error":"unauthorised"})"};
        const json::Json body = json::parse(r.body);
        const json::Json& rows = body.at("rows");
        qsizetype fresh = 0;
        for (const json::Json& row : rows)
            fresh += !m_rows.contains(QString::fromStdString(row.at("id").get<std::string>()));
        if (m_rows.size() + fresh > capacity)
            return FakeReply{200, R"({"full":true,"stored":0})"};
        QStringList ids;
        for (const json::Json& row : rows) {
            const QString id = QString::fromStdString(row.at("id").get<std::string>());
            ids.append(id);
            store(id, Stored{row.at("updatedAt").get<qint64>(), row.at("start").get<qint64>(),
                             row.at("deleted").get<bool>(), QString::fromStdString(row.at("data").get<std::string>())});
        }
        pushes.append(ids);
        return FakeReply{200, QByteArray(R"({"stored":)") + QByteArray::number(ids.size()) + "}", delayMs};
    }

    QByteArray m_token;
    QMap<QString, Stored> m_rows;
    qint64 m_seq = 0;
};

// GET "/app/config": the document, or 404 when there is none.
class FakeConfigService : public FakeHttpServer {
public:
    FakeConfigService()
    {
        handle("GET", "/app/config", [this](const RecordedRequest&) {
            if (status != 200)
                return FakeReply{status, R"({"error":"unavailable"})", delayMs};
            if (!document)
                return FakeReply{404, R"({"error":"not_found"})", delayMs};
            return FakeReply{200, *document, delayMs};
        });
    }
    std::optional<QByteArray> document;
    int status = 200;
    int delayMs = 0;
    int reads() const { return count("/app/config"); }
};

// GET "/pro/latest.json", "/pro/files/<name>" and "/pro/files/<name>.sha256".
class FakeDownloadHost : public FakeHttpServer {
public:
    static QByteArray digestOf(const QByteArray& bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }
    void manifest(const QByteArray& body) { script("GET", "/pro/latest.json", {FakeReply{200, body}}); }
    // The installer and an honest digest file ("<hex>  <name>").
    void installer(const QByteArray& name, const QByteArray& bytes, int delayMs = 0, int truncateTo = -1)
    {
        script("GET", "/pro/files/" + name, {FakeReply{200, bytes, delayMs, truncateTo, "application/octet-stream"}});
        digest(name, digestOf(bytes) + "  " + name + "\n");
    }
    // A digest file of any content.
    void digest(const QByteArray& name, const QByteArray& text)
    {
        script("GET", "/pro/files/" + name + ".sha256", {FakeReply{200, text, 0, -1, "text/plain"}});
    }
    int downloads(const QByteArray& name) const { return count("/pro/files/" + name); }
};

} // namespace tavrin::test
