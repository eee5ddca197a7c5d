#pragma once

// A recorder of one voice clip at a time from the default microphone into
// an .m4a file (AAC-LC, 128 kbit/s, 44.1 kHz, stereo). A GStreamer pipeline
// of our own is one implementation (Qt's recorder here has no AAC encoder);
// tests use their own. Destroying a recorder that runs stops it; what it
// wrote so far may be unfinished.

#include "platform/base/async.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::media {

class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether there is any input to record from.
    virtual bool hasMicrophone() const { return true; }
    // False when the input may not be used (or there is none).
    virtual Task<bool> hasPermission() = 0;
    // Starts writing to the path (the folder must exist; a file or folder
    // already there is never overwritten); false when the recording did not
    // start.
    virtual Task<bool> start(QString path) = 0;
    // The finished file's path; none when nothing was recorded or the file
    // could not be finished.
    virtual Task<std::optional<QString>> stop() = 0;
    virtual bool recording() const = 0;

signals:
    // The recording ended by itself: the microphone went away (what was
    // recorded until then is finished, and stop hands it back) or the file
    // could not be written (stop gives none).
    void interrupted();
};

using VoiceRecorderFactory = std::function<std::unique_ptr<VoiceRecorder>()>;

// The file's top-level boxes end at its end, with a whole "moov" (the index,
// written last) and an "mdat" that holds samples. Only box headers are read.
bool mp4Complete(const QString& path);

// The recorder of this machine: the default PulseAudio source encoded by
// GStreamer (avenc_aac into mp4mux) on its own threads.
std::unique_ptr<VoiceRecorder> makeVoiceRecorder();

// GStreamer, started once per process for every pipeline of ours; false
// (and told once) when it cannot start.
bool gstreamerReady();

} // namespace tavrin::media
