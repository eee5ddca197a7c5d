/*
 * Runs one voice capture from microphone to stored task. The constructor builds the sheet and
 * queues start(), which asks for access, records to a clip file, starts a one-second ticker and
 * then live transcription. Each change of state sets a member and calls refresh(), which derives
 * the texts and button state from those members. stopAndSave() hands over to save(), which parses
 * the transcript, creates the task and attaches the clip; cancel() stops the recorder and deletes
 * the file. The coroutines hold the sheet through a QPointer and look at it again after an await,
 * because it can close during one.
 */
#include "widgets/palette/voice_capture.h"

#include "models/text/natural_capture.h"
#include "platform/base/off_thread.h"
#include "platform/media/voice_recorder.h"
#include "platform/media/voice_transcriber.h"
#include "state/atmosphere/voice_recorder_provider.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "state/workspace/shell_flags.h"
#include "state/workspace/task_streams.h"
#include "state/workspace/timeline_viewport.h"
#include "state/workspace/workspace_state.h"
#include "widgets/inspector/voice_note_section.h"
#include "widgets/inspector/painted_section.h"
#include "widgets/palette/sheet_pieces.h"
#include "widgets/timeline/timeline_painters.h"

#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>
#include <exception>

namespace tavrin::widgets::palette {

namespace {

// Decodes as UTF-8, which the ellipses and dashes in the texts below need.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr double kPulseSize = 46;
constexpr int kPulseHalfMs = 1100;

// The titles that could hold a voice task's number; the rest never count.
QStringList voiceTitles(const state::TaskRows& rows)
{
    // The prefix ends in a space and the title is trimmed first, so " Voice Task 3 " is kept while
    // a bare "Voice task" and "Voice tasks" are not.
    QStringList out;
    for (const data::TaskBlock& row : rows) {
        const QString title = row.title.trimmed();
        if (title.startsWith(QLatin1String("voice task "), Qt::CaseInsensitive))
            out.append(title);
    }
    return out;
}

// The pointer must hold an exception, since rethrowing a null one is undefined. Anything not
// derived from std::exception has no message to show and gets a fixed text.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return s("unknown error");
    }
}

} // namespace

void paintVoicePulse(QPainter& p, const QRectF& box, quint32 color, double scale)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    // With the origin moved to the centre, scaling grows the circle evenly on all sides instead of
    // pushing it away from a corner.
    p.translate(centre);
    p.scale(scale, scale);
    const double r = kPulseSize / 2;
    p.setBrush(theme::withOpacity(color, 0.18));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(-r, -r, 2 * r, 2 * r));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme::withOpacity(color, 0.6), 2));
    // Inset by 1 because the 2 px pen straddles the outline; the ring's outer edge then meets the
    // edge of the filled disc.
    p.drawEllipse(QRectF(-r + 1, -r + 1, 2 * r - 2, 2 * r - 2));
    paintGlyph(p, QRectF(-11, -11, 22, 22), Glyph::mic, theme::color(color));
    p.restore();
}

VoicePulse::VoicePulse(quint32 color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setFixedSize(int(kPulseSize), int(kPulseSize));
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // One loop holds both halves, out and back, so it lasts 2200 ms; the loop count of -1 repeats
    // it until it is stopped.
    m_animation->setDuration(2 * kPulseHalfMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Out and back, each half eased in and out.
        const double t = value.toDouble();
        // Folds the run 0 to 1 into up and down again: t = 0.25 and t = 0.75 both give 0.5, which
        // eases to 0.5 and a scale of 0.99. Start and end both sit at 0.92, so the loop has no
        // jump.
        const double half = t < 0.5 ? t * 2 : (1 - t) * 2;
        m_scale = 0.92 + (1.06 - 0.92) * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(half);
        update();
    });
}

void VoicePulse::setActive(bool active, bool still)
{
    const bool run = active && !still;
    // refresh() calls this on every tick, so a running animation is left alone; starting it again
    // each second would break the pulse.
    if (run && m_animation->state() != QAbstractAnimation::Running) {
        m_animation->start();
    } else if (!run) {
        m_animation->stop();
        // Back to natural size, or the circle would rest at whatever scale the last frame had.
        m_scale = 1.0;
        update();
    }
}

bool VoicePulse::animating() const { return m_animation->state() == QAbstractAnimation::Running; }

void VoicePulse::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintVoicePulse(p, QRectF(rect()), m_color, m_scale);
}

// ---- the sheet ----

VoiceCapture::VoiceCapture(QWidget* context) : PaletteSheet(context)
{
    setObjectName(s("VoiceCapture"));
    const auto& c = look().colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(20, 20, 20, 16);
    bodyLayout->setSpacing(18);
    auto* top = new QHBoxLayout();
    top->setSpacing(14);
    m_pulse = new VoicePulse(c.danger, body);
    top->addWidget(m_pulse, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(4);
    m_status = makePlainLabel(look().font(17, QFont::Bold), c.text, body);
    lines->addWidget(m_status);
    m_detail = makePlainLabel(look().font(13), c.textMuted, body);
    m_detail->setWordWrap(true);
    // Room for two lines of text and no more, so a long transcript cannot keep stretching the
    // sheet.
    m_detail->setMaximumHeight(QFontMetrics(look().font(13)).lineSpacing() * 2 + 2);
    lines->addWidget(m_detail);
    top->addLayout(lines, 1);
    const QFont clockFont = tabularFont(look().scale.px(22), QFont::Bold);
    m_clock = makePlainLabel(clockFont, c.danger, body);
    top->addWidget(m_clock, 0, Qt::AlignVCenter);
    bodyLayout->addLayout(top);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    m_discard = new SheetButton(s("Discard"), SheetButton::Kind::text, look(), body);
    connect(m_discard, &QAbstractButton::clicked, this, [this] { cancel(); });
    buttons->addWidget(m_discard, 1);
    m_stop = new SheetButton(s("Stop and create task"), SheetButton::Kind::filled, look(), body, Glyph(0xe047));
    connect(m_stop, &QAbstractButton::clicked, this, [this] { stopAndSave(); });
    buttons->addWidget(m_stop, 2);
    bodyLayout->addLayout(buttons);
    layout->addWidget(body);

    m_footer = new PaletteFooter(QString(), look(), this);
    layout->addWidget(m_footer);

    // The provider yields a factory, called here, so the sheet asks for its own recorder.
    m_recorder = container().read(state::voiceRecorderFactoryProvider)();
    // Has to come after the widgets are made, as refresh() writes to the labels, the stop button,
    // the footer and the pulse.
    refresh();
    // After the first frame, so the sheet shows before the microphone is asked.
    QTimer::singleShot(0, this, [this] { fireAndLog(s("starting voice capture"), start()); });
}

VoiceCapture::~VoiceCapture()
{
    // Closed without a choice: the ticker goes and the recorder is let go;
    // the clip stays where it was written and no task is made.
    m_ticker = Subscription();
}

QString VoiceCapture::statusText() const
{
    // The order matters: an error outranks the rest, and saving is tested before recording because
    // m_recording stays true while a save runs.
    if (m_error)
        return s("Can't record");
    if (m_saving)
        return s("Saving\u2026");
    if (m_recording)
        return s("Listening");
    return s("Starting\u2026");
}

QString VoiceCapture::detailText() const
{
    // An error replaces even a transcript already heard; the hint shows only when there is
    // neither.
    if (m_error)
        return *m_error;
    if (!m_transcript.isEmpty())
        return m_transcript;
    return s("Say what you need to do, then stop.");
}

QString VoiceCapture::clockText() const { return m_error ? QString() : inspector::voiceClock(m_elapsedMs); }

QString VoiceCapture::footerText() const
{
    return media::VoiceTranscriber::available()
               ? s("Say a date, time or duration and it's scheduled that way \u2014 the rest becomes the title, and the "
                   "recording stays attached")
               : s("Saved as a numbered voice task with the recording attached \u2014 speech-to-text isn't available "
                   "on this platform");
}

bool VoiceCapture::canStop() const { return !m_error && m_recording && !m_saving; }

void VoiceCapture::refresh()
{
    m_status->setText(statusText());
    m_detail->setText(detailText());
    QPalette pal = m_detail->palette();
    // Only real transcript text gets the full text colour; the hint and error messages stay muted.
    pal.setColor(QPalette::WindowText, theme::color(m_transcript.isEmpty() || m_error ? look().colors.textMuted
                                                                                       : look().colors.text));
    m_detail->setPalette(pal);
    m_clock->setText(clockText());
    m_clock->setVisible(!m_error);
    m_stop->setEnabled(canStop());
    m_footer->setText(footerText());
    // Follows m_recording alone, so the pulse goes on while saving; with reduced motion it rests
    // at full size.
    m_pulse->setActive(m_recording, container().read(state::reducedMotionProvider));
}

void VoiceCapture::tick()
{
    if (!m_startedAt)
        return;
    // Measured from the start time instead of adding a second per tick, so a late or skipped tick
    // does not make the clock fall behind.
    m_elapsedMs = (DateTime::now() - *m_startedAt).inMilliseconds();
    refresh();
}

Task<void> VoiceCapture::start()
{
    QPointer<VoiceCapture> self(this);
    // A copy of the shared pointer in the coroutine keeps the recorder alive across the awaits
    // even if the sheet is destroyed meanwhile.
    const std::shared_ptr<media::VoiceRecorder> recorder = m_recorder;
    // No microphone at all is no question of access: say which it is.
    if (!recorder->hasMicrophone()) {
        m_error = s("There is no microphone to record from.");
        refresh();
        co_return;
    }
    const bool permitted = co_await recorder->hasPermission();
    // From here on members are reached through self, which turns null when the sheet is destroyed;
    // isOpen() covers a sheet that is closed but still exists.
    if (!self || !self->isOpen())
        co_return;
    if (!permitted) {
        self->m_error = s("Tavrin needs microphone access to record.");
        self->refresh();
        co_return;
    }
    const QString folder = inspector::voiceFolder();
    QDir().mkpath(folder);
    const DateTime now = DateTime::now();
    // The start time in milliseconds goes into the name, which keeps clips from different moments
    // apart.
    const QString path = QDir(folder).filePath(s("capture_") + QString::number(now.millisecondsSinceEpoch()) + s(".m4a"));
    bool started = false;
    std::optional<QString> failure;
    try {
        started = co_await recorder->start(path);
        if (!started)
            failure = s("the recorder did not start");
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self || !self->isOpen())
        co_return;
    if (failure) {
        // Both ways of failing, a false result and an exception, end up in the same message on the
        // sheet.
        self->m_error = s("Could not start recording \u2014 ") + *failure;
        self->refresh();
        co_return;
    }
    // Set only once the recorder has really started, as this flag enables the stop button and the
    // clip path tells save() and cancel() which file is theirs.
    self->m_recording = true;
    self->m_clipPath = path;
    self->m_startedAt = now;
    self->m_ticker = self->container().read(state::clockTickerProvider)->every(std::chrono::seconds(1), [self] {
        if (self)
            self->tick();
    });
    self->refresh();

    // Transcription comes after recording has begun and is optional: without it the clip is still
    // recorded and can be saved.
    co_await media::VoiceTranscriber::ensureChecked();
    // m_recording is tested again because cancel() may have cleared it during the wait, and
    // listening must not begin after a discard.
    if (!self || !self->isOpen() || !self->m_recording || !media::VoiceTranscriber::available())
        co_return;
    self->refresh();
    co_await media::VoiceTranscriber::startListening([self](QString text) {
        if (!self)
            return;
        // Each call replaces the transcript instead of adding to it, so the text passed in has to
        // be the whole of what was heard so far.
        self->m_transcript = text;
        self->refresh();
    });
}

void VoiceCapture::stopAndSave()
{
    // m_recording remains true during a save, so m_saving is what turns a second click away.
    if (!m_recording || m_saving)
        return;
    m_saving = true;
    // Ending the ticker also freezes m_elapsedMs, the length save() compares with one second.
    m_ticker = Subscription();
    refresh();
    // The sheet is passed as a parameter, not captured: a coroutine copies its parameters into its
    // frame, while captures would die with this temporary lambda at the first suspension.
    fireAndLog(s("saving a voice task"), [](QPointer<VoiceCapture> self) -> Task<void> {
        std::optional<QString> failure;
        try {
            co_await self->save();
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (failure && self && self->isOpen()) {
            self->m_saving = false;
            // Clearing this as well leaves the sheet in a plain error state, where only Discard is
            // left; cancel() then skips the recorder but still deletes the clip.
            self->m_recording = false;
            self->m_error = s("Could not save that clip \u2014 ") + *failure;
            self->refresh();
        }
    }(QPointer<VoiceCapture>(this)));
}

Task<void> VoiceCapture::save()
{
    QPointer<VoiceCapture> self(this);
    ProviderContainer* c = &container();
    const std::shared_ptr<media::VoiceRecorder> recorder = m_recorder;
    const std::optional<QString> stopped = co_await recorder->stop();
    if (!self || !self->isOpen())
        co_return;
    // The path reported by the recorder wins; the one chosen in start() is the fallback when it
    // reports none.
    const std::optional<QString> clip = stopped ? stopped : self->m_clipPath;
    // m_elapsedMs holds the value of the last tick and is 0 before the first, so a clip stopped
    // before any tick counts as too short. Listening is ended here too, then the file goes and the
    // sheet closes.
    if (!clip || self->m_elapsedMs < 1000) {
        co_await media::VoiceTranscriber::stopListening();
        if (clip && QFile::exists(*clip))
            QFile::remove(*clip);
        if (self && self->isOpen())
            self->close();
        co_return;
    }
    // Read while the sheet, and so its container, is surely there.
    const std::shared_ptr<state::TaskRepository> repo = c->read(state::taskRepositoryProvider);
    const auto held = c->read(state::allBlocksProvider);
    // Past this await the sheet is not checked again until the task is stored, so closing it now
    // no longer prevents the task.
    const std::optional<QString> transcript = co_await media::VoiceTranscriber::stopListening();
    const models::ParsedCapture parsed = models::parseCapture(transcript.value_or(QString()));
    // The titles that could be numbered voice tasks, read off the UI thread
    // from the kept list of every task (or the store while that loads).
    QStringList titles;
    if (held.hasValue()) {
        // The lambda captures the rows by value, so the worker thread holds no reference to the
        // sheet or to this coroutine's locals.
        const state::TaskRows rows = held.value();
        titles = co_await offThread([rows] { return voiceTitles(rows); });
    } else {
        const QList<data::TaskBlock> all = co_await repo->getAllBlocks();
        titles = co_await offThread([all] { return voiceTitles(state::TaskRows(all)); });
    }
    const QString title = media::VoiceTranscriber::titleFor(titles, parsed.title);
    state::NewBlock options;
    options.title = title;
    // The block has to be created first, because the voice note is attached by the id it comes
    // back with.
    const data::TaskBlock made = co_await repo->createBlock(parsed.start, parsed.end(), options);
    co_await repo->setVoiceNote(made.id, *clip);
    // Task and note are both stored by now; a closed sheet only means that nothing is selected or
    // scrolled to.
    if (!self || !self->isOpen())
        co_return;
    self->close();
    // Goes through c, so nothing after close() touches the sheet.
    c->read(state::selectionProvider.notifier()).selectOnly(made.id);
    // Centres a quarter of an hour into the task: for a start at 9:00 the timeline is centred on
    // 9:15.
    c->read(state::timelineViewportProvider.notifier()).centerOn(parsed.start + Duration::fromMinutes(15));
}

void VoiceCapture::cancel()
{
    m_ticker = Subscription();
    // Remembered before the flag is cleared, because the flag has to drop at once to stop start()
    // from going on to listen, while the work below still needs to know whether to stop the
    // recorder.
    const bool wasRecording = m_recording;
    m_recording = false;
    fireAndLog(s("discarding a voice clip"),
               [](QPointer<VoiceCapture> self, bool stopRecorder, std::optional<QString> clip) -> Task<void> {
                   std::shared_ptr<media::VoiceRecorder> recorder;
                   // Takes its own share of the recorder before the first await, so stopping it
                   // does not depend on the sheet living on.
                   if (stopRecorder && self)
                       recorder = self->m_recorder;
                   if (recorder)
                       co_await recorder->stop();
                   co_await media::VoiceTranscriber::stopListening();
                   // Deleted only after the recorder has stopped writing. The path was passed in
                   // by value, so the file goes even if the sheet is already gone.
                   if (clip && QFile::exists(*clip))
                       QFile::remove(*clip);
                   if (self && self->isOpen())
                       self->close();
               }(QPointer<VoiceCapture>(this), wasRecording, m_clipPath));
}

Task<void> showVoiceCapture(QWidget* context)
{
    // Without a context there is nothing to open over, and the task ends at once.
    if (!context)
        co_return;
    co_await openPalette(context, new VoiceCapture(context));
}

} // namespace tavrin::widgets::palette
