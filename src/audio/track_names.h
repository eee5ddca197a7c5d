#pragma once

// One-word names of generated tracks.

#include <QList>
#include <QSet>
#include <QString>

namespace tavrin {
class SeededRandom;
}

namespace tavrin::audio {

// The 120 names, in their fixed order (draws index into it).
const QList<QString>& trackNames();

// A name not in use, drawn from the caller's generator; once every name is
// taken, any name of the list (names then repeat).
QString pickTrackName(const QSet<QString>& used, SeededRandom& random);

} // namespace tavrin::audio
