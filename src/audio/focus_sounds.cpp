#include "audio/focus_sounds.h"

namespace tavrin::audio {

int FocusSounds::seedFor(const DateTime& now)
{
    const DateTime local = now.toLocal();
    const DateTime newYear = DateTime::local(local.year(), 1, 1);
    return DateTime::daysBetweenDates(newYear, local) & 7;
}

QString FocusSounds::mimeFor(const QString& path)
{
    return path.endsWith(QLatin1String(".mp3")) ? QStringLiteral("audio/mpeg") : QStringLiteral("audio/wav");
}

} // namespace tavrin::audio
