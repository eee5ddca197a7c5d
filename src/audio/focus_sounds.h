#pragma once

// Resolves the focus and ambient sounds to local files in the "focus"
// folder of the application-support folder: the heartbeat ("calm") and the
// meditation loop are rendered from the day's variant on a worker and
// cached under versioned names; every other sound is unpacked once from its
// asset. Failures give no file and no message.
//
//   std::optional<QString> path = co_await FocusSounds::fileFor(u"calm"_s, {});

#include "platform/base/async.h"
#include "platform/time/date_time.h"

#include <QString>

#include <optional>

namespace tavrin::audio {

class FocusSounds {
public:
    static constexpr int kCalmVersion = 3;
    static constexpr int kMeditationVersion = 1;
    // A rendered file no larger than this was cut short.
    static constexpr qint64 kRenderStubBytes = 1024;

    // The sound's file: `soundId` "calm" or "meditation" is rendered, any
    // other is the asset at `assetPath` (such as "audio/koi_pond.mp3")
    // copied once. The first file resolved for a sound in the run stays its
    // file (a new day's variant waits for the next run). `now` defaults to
    // the clock's.
    static Task<std::optional<QString>> fileFor(QString soundId, QString assetPath,
                                                std::optional<DateTime> now = std::nullopt);

    // The day's variant 0..7: the calendar days since 1 January of now's
    // year in local time, lowest three bits. Counting calendar days (not the
    // elapsed time) keeps the change at local midnight across daylight saving.
    static int seedFor(const DateTime& now);

    // "audio/mpeg" for paths ending in ".mp3", otherwise "audio/wav".
    static QString mimeFor(const QString& path);

    // Removes the folder's renders of other versions and the old renders of
    // sounds that now come from assets.
    static void _sweepOldRenders();
    // Whether a file name is one _sweepOldRenders removes.
    static bool _isOldRender(const QString& fileName);

    // Forgets the files resolved in this run (tests).
    static void _forgetResolved();

private:
    static Task<std::optional<QString>> _pad(DateTime now);
    static Task<std::optional<QString>> _meditation(DateTime now);
    static Task<std::optional<QString>> _unpacked(QString assetPath);
};

} // namespace tavrin::audio
