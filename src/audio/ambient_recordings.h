#pragma once

// The content of the ambient sounds that play from assets: our own
// synthesised stand-ins for field recordings and lo-fi loops, made at build
// time. Each is a seamless loop (the tail is folded onto the start), mono
// 16-bit at 22050 Hz; the build step encodes those named ".mp3" to MP3.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavrin::audio {

// The 26 asset paths, such as "audio/rain.v2.mp3" and "audio/lofi_rain.v2.wav".
const QStringList& recordingAssetPaths();

// The WAV image of the recording at that asset path (its loop before any
// MP3 encoding); empty for a path not in the list.
QByteArray recordingWav(const QString& assetPath);

} // namespace tavrin::audio
