#pragma once

// What the fuzz targets share: the input as text, a fixed zone, one
// application object, and a check that stops the run with a message.

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace tavrin::fuzz {

// The bytes as a reader gets them from a file or a client: UTF-8, with
// broken sequences read as U+FFFD.
inline QString text(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline std::string_view bytes(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// Local time is UTC, so a run reads the same input the same way anywhere.
inline void fixZone()
{
    setenv("TZ", "UTC", 1);
    tzset();
}

// An application object for targets that need the event loop or threads.
inline void startApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    fixZone();
    static QCoreApplication app(argc, argv);
}

// A reader's refusal: a reason, shown on one line whatever text it quotes.
inline bool isOneLine(const QString& message)
{
    if (message.isEmpty())
        return false;
    for (const QChar c : message) {
        switch (c.unicode()) {
        case u'\n': case u'\r': case u'\v': case u'\f': case 0x85: case 0x2028: case 0x2029:
            return false;
        default:
            break;
        }
    }
    return true;
}

// A broken promise of the reader: report it and abort, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, qPrintable(detail));
    std::abort();
}

inline void check(bool ok, const char* what, const QString& detail = {})
{
    if (!ok)
        fail(what, detail);
}

} // namespace tavrin::fuzz
