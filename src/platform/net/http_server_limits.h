#pragma once

namespace tavrin::net {

// Limits on one connection of our loopback HTTP servers; the defaults are the
// production values.
struct HttpServerLimits {
    int maxHeaderBytes = 16 * 1024;       // request line and headers
    long long maxBodyBytes = 4 * 1024 * 1024;
    int headerTimeoutMs = 10'000;         // from the first byte to the end of the headers
    int bodyTimeoutMs = 30'000;           // from the end of the headers to the end of the body
    int idleTimeoutMs = 60'000;           // a kept-alive connection with no request
    int maxConnections = 32;              // beyond that, accepting pauses
    long long maxUnsentBytes = 1024 * 1024; // replies not yet sent; beyond that, reading pauses
    long long readBufferBytes = 0;          // the socket's own read buffer; 0: room for one whole request
};

} // namespace tavrin::net
