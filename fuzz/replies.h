#pragma once

// An HTTP client that answers every request with one reply, for the targets
// that read what a service sends back.

#include "platform/net/http_client.h"

namespace tavrin::fuzz {

class Replies final : public net::HttpClient {
public:
    net::HttpResponse reply;
    int sent = 0;

    // The status picks one of eight (its top bit: a body past the size cap,
    // which is dropped); the bytes are the body.
    Replies(std::uint8_t status, const std::uint8_t* body, std::size_t size, const int (&statuses)[8])
    {
        reply.status = statuses[status % 8];
        reply.bodyTooLarge = status & 0x80;
        if (!reply.bodyTooLarge)
            reply.body = QByteArray(reinterpret_cast<const char*>(body), qsizetype(size));
    }

    Task<net::HttpResponse> send(net::HttpRequest, net::HttpLimits) override
    {
        ++sent;
        // A copy: QCoro's co_return moves from any lvalue it is given.
        net::HttpResponse copy = reply;
        co_return copy;
    }
};

} // namespace tavrin::fuzz
