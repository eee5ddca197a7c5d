#include "audio/focus_sounds.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::audio::FocusSounds;

TEST(FocusSounds, SeedIsTheLocalCalendarDayModEight)
{
    test::ScopedTimeZone berlin("Europe/Berlin");
    struct Case {
        DateTime now;
        int seed;
    };
    const Case cases[] = {
        {DateTime::local(2027, 1, 1), 0},
        {DateTime::local(2027, 1, 8, 23, 59), 7},
        {DateTime::local(2027, 1, 9), 0},
        {DateTime::local(2024, 12, 31, 12), 365 & 7}, // leap year
        // Summer time: the day has changed at local midnight, though less than
        // 160 whole days have passed since 1 January 00:00 (then CET).
        {DateTime::local(2027, 6, 10, 0, 30), 160 & 7},
        {DateTime::local(2027, 6, 9, 23, 30), 159 & 7},
        {DateTime::local(2027, 10, 31, 2, 30), 303 & 7}, // the hour that occurs twice
        // A UTC value is read in local time.
        {DateTime::utc(2027, 6, 9, 22, 30), 160 & 7},
        {DateTime::utc(2026, 12, 31, 23, 30), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FocusSounds::seedFor(c.now), c.seed) << c.now.toIso8601().toStdString();
}

TEST(FocusSounds, MimeTypeByExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/x/focus/koi_pond.mp3", "audio/mpeg"},
        {"/x/focus/calm.5.v3.wav", "audio/wav"},
        {"/x/focus/rain.v2.mp3", "audio/mpeg"},
        {"/x/focus/lofi.v2.wav", "audio/wav"},
        {"song.mp3.part", "audio/wav"},
        {"mp3", "audio/wav"},
        {"", "audio/wav"},
    };
    for (const auto& [path, mime] : cases)
        EXPECT_EQ(FocusSounds::mimeFor(QString::fromUtf8(path)), QString::fromUtf8(mime)) << path;
}
