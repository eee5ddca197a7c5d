#pragma once

// One recorded voice note: record (over) it from the microphone into the
// "voice" folder, play, pause and rewind it, show its length, progress and
// when it was recorded, and remove it. It stores nothing: a new path, or
// none, goes to its host. Built either for a host of its own (a page
// block) or from an inspector context, where it follows the task's note and
// writes it by the task's id.

#include "widgets/inspector/painted_section.h"

#include "platform/base/async.h"
#include "platform/time/date_time.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace tavrin::media {
class ClipPlayer;
class VoiceRecorder;
} // namespace tavrin::media

namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::widgets::inspector {

using VoiceNoteChanged = std::function<void(std::optional<QString> path)>;

struct VoiceNoteArgs {
    QString ownerId; // names the files; a task or block id
    std::optional<QString> path;
    // Also called once after the section went, when a recording still ran
    // then: it is finished and reported rather than lost.
    VoiceNoteChanged onChanged;
};

// "0:05", "1:05", "62:05": whole minutes, never hours.
QString voiceClock(qint64 milliseconds);
// "<owner>_<millis>.m4a"; an owner id that is not 1 to 64 of A-Z, a-z,
// 0-9, "_" and "-" is named by the first 16 hex digits of its SHA-256, so
// the name stays one file inside the folder.
QString voiceFileName(const QString& ownerId, qint64 millis);
// "<application-support>/voice".
QString voiceFolder();

class VoiceNoteSection : public PaintedSection {
    Q_OBJECT

public:
    VoiceNoteSection(VoiceNoteArgs args, QWidget* parent = nullptr);
    VoiceNoteSection(const SectionContext& context, QWidget* parent = nullptr);
    ~VoiceNoteSection() override;

    // The host's path; a different one loads its length afresh.
    void setPath(std::optional<QString> path);
    const std::optional<QString>& path() const { return m_path; }
    // A file is there at the path.
    bool hasNote() const;

    bool recording() const { return m_recording; }
    bool playing() const { return m_playing; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    qint64 lengthMs() const { return m_lengthMs; }
    qint64 positionMs() const { return m_positionMs; }
    // What the title line reads, and the line under it ("" for none).
    QString titleText() const;
    QString recordedText() const;
    // 0..1; none while no bar is drawn.
    std::optional<double> progress() const;

    Task<void> toggleRecord();
    void togglePlay();
    void stopAndRewind();

protected:
    void pull() override;
    double layOut(double width) override;

private:
    void init();
    media::ClipPlayer* player();
    media::VoiceRecorder* recorder();
    // Stops the recorder and reports the finished file, if any.
    Task<std::optional<QString>> finishRecording();
    // The recorder ended by itself (the microphone went away).
    Task<void> recordingCut();
    void loadLength();
    void tick();
    VoiceNoteChanged reporter() const;
    void notice(const QString& text);

    VoiceNoteArgs m_args;
    bool m_fromContext = false;
    std::optional<QString> m_path;
    std::shared_ptr<state::TaskRepository> m_repo;
    std::unique_ptr<media::ClipPlayer> m_player;
    std::unique_ptr<media::VoiceRecorder> m_recorder;
    bool m_recording = false;
    bool m_starting = false;
    bool m_stopping = false;
    bool m_playing = false;
    QTimer m_tick;
    std::optional<DateTime> m_startedAt;
    qint64 m_elapsedMs = 0;
    qint64 m_lengthMs = 0;
    qint64 m_positionMs = 0;
    QVariantAnimation* m_pulse = nullptr;
    double m_dotOpacity = 1.0;
    bool m_lengthPending = true;
};

} // namespace tavrin::widgets::inspector
