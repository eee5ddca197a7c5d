#pragma once

// Voice capture: a spoken sentence becomes a task. The sheet records as soon
// as it opens, shows a pulsing microphone, the running time and the live
// transcript; "Stop and create task" makes the task from what was said, the
// clip attached as its voice note. A clip under a second is thrown away,
// and "Discard" throws it away at any time. Closed any other way, the clip
// stays where it was written and no task is made.

#include "platform/base/async.h"
#include "platform/reactive/stream.h"
#include "platform/time/date_time.h"
#include "widgets/palette/palette_shell.h"

#include <QString>

#include <memory>
#include <optional>

class QVariantAnimation;

namespace tavrin::media {
class VoiceRecorder;
}

namespace tavrin::widgets::palette {

class SheetButton;

// The round microphone in a colour: 46 px across, filled at 18 %, its
// border at 60 %, scaled by `scale` about its centre.
void paintVoicePulse(QPainter& p, const QRectF& box, quint32 color, double scale);

class VoicePulse : public QWidget {
    Q_OBJECT

public:
    VoicePulse(quint32 color, QWidget* parent);
    // Active and not still: scales between 0.92 and 1.06, 1100 ms each way.
    void setActive(bool active, bool still);
    bool animating() const;
    double scale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint32 m_color;
    QVariantAnimation* m_animation;
    double m_scale = 1.0;
};

class VoiceCapture : public PaletteSheet {
    Q_OBJECT

public:
    explicit VoiceCapture(QWidget* context);
    ~VoiceCapture() override;

    // "Can't record", "Saving…", "Listening" or "Starting…".
    QString statusText() const;
    QString detailText() const;
    // "0:07"; empty while an error shows.
    QString clockText() const;
    QString footerText() const;
    bool canStop() const;
    bool recording() const { return m_recording; }
    bool saving() const { return m_saving; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& clipPath() const { return m_clipPath; }
    VoicePulse* pulse() const { return m_pulse; }
    SheetButton* stopButton() const { return m_stop; }
    SheetButton* discardButton() const { return m_discard; }

    void stopAndSave();
    void cancel();

private:
    Task<void> start();
    Task<void> save();
    void tick();
    void refresh();

    // Shared with the work that awaits it, so a close mid-call frees nothing
    // under it.
    std::shared_ptr<media::VoiceRecorder> m_recorder;
    Subscription m_ticker;
    std::optional<DateTime> m_startedAt;
    qint64 m_elapsedMs = 0;
    bool m_recording = false;
    bool m_saving = false;
    std::optional<QString> m_error;
    std::optional<QString> m_clipPath;
    QString m_transcript;

    VoicePulse* m_pulse;
    QLabel* m_status;
    QLabel* m_detail;
    QLabel* m_clock;
    SheetButton* m_discard;
    SheetButton* m_stop;
    PaletteFooter* m_footer;
};

Task<void> showVoiceCapture(QWidget* context);

} // namespace tavrin::widgets::palette
