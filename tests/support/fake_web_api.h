#pragma once

// Fakes of the web API ("/v1/…") and of the share host ("/s/…") on loopback,
// on the scripted server: every request recorded, replies scripted by
// status, body, size, delay and truncation.

#include "support/fake_http_server.h"

#include <QByteArray>

namespace tavrin::test {

// A JSON object of exactly `bytes` bytes (at least 12): {"pad":"xx…"}.
inline QByteArray paddedJson(qsizetype bytes)
{
    const QByteArray head = R"({"pad":")";
    const QByteArray tail = R"("})";
    return head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
}

class FakeWebApi : public FakeHttpServer {
public:
    // GET "/v1/unfurl", GET and POST "/v1/forms", PUT and DELETE
    // "/v1/forms/<id>", GET "/v1/inbox", POST "/v1/inbox/ack", GET and POST
    // "/v1/tokens", DELETE "/v1/tokens/<id>", DELETE "/v1/account".
    void on(const QByteArray& method, const QByteArray& path, QList<FakeReply> replies)
    {
        script(method, path, std::move(replies));
    }
    static FakeReply ok(QByteArray body, int delayMs = 0) { return FakeReply{200, std::move(body), delayMs}; }
    // The "ids" of every acknowledgement, in order, as JSON texts.
    QList<QByteArray> acknowledgements() const
    {
        QList<QByteArray> out;
        for (const auto& r : requests()) {
            if (r.path == "/v1/inbox/ack")
                out.append(r.body);
        }
        return out;
    }
};

class FakeShareHost : public FakeHttpServer {
public:
    // Every PUT "/s/<id>" answered with the status.
    void acceptPuts(int status = 200) { scriptUnder("PUT", "/s/", {FakeReply{status, {}}}); }
    // GET "/s/<id>.json".
    void link(const QByteArray& id, QList<FakeReply> replies) { script("GET", "/s/" + id + ".json", std::move(replies)); }
    QList<RecordedRequest> puts() const
    {
        QList<RecordedRequest> out;
        for (const auto& r : requests()) {
            if (r.method == "PUT")
                out.append(r);
        }
        return out;
    }
};

} // namespace tavrin::test
