#pragma once

// Resolves the focus and ambient sounds to local files. This half holds the
// pure rules: the day's variant of the rendered loops and the file kinds.

#include "platform/time/date_time.h"

#include <QString>

namespace tavrin::audio {

class FocusSounds {
public:
    // The day's variant 0..7: the calendar days since 1 January of now's
    // year in local time, lowest three bits. Counting calendar days (not the
    // elapsed time) keeps the change at local midnight across daylight saving.
    static int seedFor(const DateTime& now);

    // "audio/mpeg" for paths ending in ".mp3", otherwise "audio/wav".
    static QString mimeFor(const QString& path);
};

} // namespace tavrin::audio
