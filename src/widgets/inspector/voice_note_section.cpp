/*
 * Records, plays and removes one voice note from a row of painted controls. The recorder and the
 * player are made on first use through provider factories, and their signals and the coroutines
 * here update the members that layOut() reads to build the drawing and the click areas. A finished
 * recording or a deletion is only reported, through reporter(); m_path changes when the new path
 * comes back by setPath(). m_starting, m_stopping and m_recording keep recordings from
 * overlapping, and code after a wait checks that the section still exists.
 */
#include "widgets/inspector/voice_note_section.h"

#include "models/time/formatting.h"
#include "platform/files/attachment_store.h"
#include "platform/media/clip_player.h"
#include "platform/media/voice_recorder.h"
#include "state/atmosphere/board_audio_provider.h"
#include "state/atmosphere/voice_recorder_provider.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/common/snack_bar.h"
#include "widgets/inspector/inspector_fonts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVariantAnimation>

#include <algorithm>

namespace tavrin::widgets::inspector {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kPlay = Glyph(0xe037);
constexpr Glyph kPause = Glyph(0xe034);
constexpr Glyph kStop = Glyph(0xe047);
constexpr double kButton = 32;
constexpr double kRow = 36;
// In the inspector's utilities row.
constexpr double kMostWidth = 300;

// A recording that still ran when its section went: finished and reported.
Task<void> finishAway(std::unique_ptr<media::VoiceRecorder> recorder, VoiceNoteChanged report)
{
    // The recorder is a by-value parameter, so the coroutine owns it and it lives until the stop
    // is done. Without a path nothing is reported and the earlier note stays.
    const std::optional<QString> path = co_await recorder->stop();
    if (path && report)
        report(*path);
}

void paintRoundButton(QPainter& p, const QRectF& box, Glyph glyph, bool active, const QColor& color)
{
    QColor fill = color;
    fill.setAlphaF(active ? 0.22 : 0.12);
    QColor edge = color;
    edge.setAlphaF(0.6);
    // The 1 wide pen is centred on the outline, so the ellipse is drawn in by half a pixel to keep
    // the edge within the box.
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    paintGlyphAt(p, box.center(), 16, glyph, color);
}

} // namespace

// Whole seconds, rounded down, with minutes that do not roll over into hours: 75400 gives "1:15"
// and 3600000 gives "60:00". Negative input shows as "0:00".
QString voiceClock(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QString::number(seconds / 60) + s(":") + QString::number(seconds % 60).rightJustified(2, QLatin1Char('0'));
}

QString voiceFileName(const QString& ownerId, qint64 millis)
{
    static const QRegularExpression plain(s("^[A-Za-z0-9_-]{1,64}$"));
    // An id that does not fit the pattern, such as one with a slash, is replaced by the first 16
    // hex digits of its SHA-256, so the same id still gives the same prefix.
    const QString owner = plain.match(ownerId).hasMatch()
        ? ownerId
        : QString::fromLatin1(QCryptographicHash::hash(ownerId.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    return owner + s("_") + QString::number(millis) + s(".m4a");
}

QString voiceFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(s("voice"));
}

VoiceNoteSection::VoiceNoteSection(VoiceNoteArgs args, QWidget* parent)
    : PaintedSection(SectionContext{}, parent), m_args(std::move(args)), m_path(m_args.path)
{
    init();
}

VoiceNoteSection::VoiceNoteSection(const SectionContext& context, QWidget* parent)
    : PaintedSection(context, parent), m_fromContext(true), m_path(context.task.voiceNotePath)
{
    // Filling the arguments from the task lets the recording code use m_args.ownerId in both
    // forms; m_fromContext decides only where the path comes from, who is told and how wide the
    // row is.
    m_args.ownerId = context.task.id;
    m_args.path = m_path;
    init();
}

void VoiceNoteSection::init()
{
    setObjectName(s("VoiceNoteSection"));
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] { tick(); });
    m_pulse = new QVariantAnimation(this);
    m_pulse->setDuration(1800);
    // One breath of the recording dot, faint to full and back in 1.8 seconds, repeated until
    // finishRecording() stops it. The ends are equal, so the loop has no jump.
    m_pulse->setKeyValueAt(0, 0.35);
    m_pulse->setKeyValueAt(0.5, 1.0);
    m_pulse->setKeyValueAt(1, 0.35);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_dotOpacity = value.toDouble();
        update();
    });
}

VoiceNoteSection::~VoiceNoteSection()
{
    m_tick.stop();
    // Leaving the task loses no recording: it is finished and written.
    if (m_recorder && (m_recording || m_starting || m_recorder->recording()))
        fireAndLog(s("finishing a voice note"), finishAway(std::move(m_recorder), reporter()));
}

// May return an empty function when the owner gave no callback, so callers test it before the
// call.
VoiceNoteChanged VoiceNoteSection::reporter() const
{
    if (!m_fromContext)
        return m_args.onChanged;
    // By the task's id, so that the write outlives the panel.
    return [repo = m_repo, id = m_args.ownerId](std::optional<QString> path) {
        if (repo)
            fireAndLog(s("saving the voice note"), repo->setVoiceNote(id, std::move(path)));
    };
}

// Null when there is no container or the factory gives nothing; m_player then stays empty and the
// next call tries again. The signals are connected only on creation, so each is handled once.
media::ClipPlayer* VoiceNoteSection::player()
{
    if (!m_player) {
        ProviderContainer* c = container();
        if (!c)
            return nullptr;
        m_player = c->read(state::clipPlayerFactoryProvider)();
        if (!m_player)
            return nullptr;
        connect(m_player.get(), &media::ClipPlayer::playingChanged, this, [this](bool on) {
            m_playing = on;
            relayout();
        });
        connect(m_player.get(), &media::ClipPlayer::durationChanged, this, [this](qint64 ms) {
            m_lengthMs = std::max<qint64>(0, ms);
            relayout();
        });
        // A full relayout and not just a repaint, because the position decides the title text, the
        // progress bar and whether the rewind button is there.
        connect(m_player.get(), &media::ClipPlayer::positionChanged, this, [this](qint64 ms) {
            m_positionMs = std::max<qint64>(0, ms);
            relayout();
        });
        connect(m_player.get(), &media::ClipPlayer::finished, this, [this] {
            m_positionMs = 0;
            relayout();
        });
    }
    return m_player.get();
}

media::VoiceRecorder* VoiceNoteSection::recorder()
{
    if (!m_recorder) {
        if (ProviderContainer* c = container())
            m_recorder = c->read(state::voiceRecorderFactoryProvider)();
        if (m_recorder)
            connect(m_recorder.get(), &media::VoiceRecorder::interrupted, this,
                    [this] { fireAndLog(s("ending a cut recording"), recordingCut()); });
    }
    return m_recorder.get();
}

// A path whose file is gone counts as no note, so the row then offers only recording.
bool VoiceNoteSection::hasNote() const
{
    return m_path && !m_path->isEmpty() && AttachmentStore::exists(*m_path);
}

void VoiceNoteSection::setPath(std::optional<QString> path)
{
    if (path == m_path)
        return;
    m_path = std::move(path);
    // The old length must not be shown for the new file: at 0 the title falls back to "Voice note"
    // and the progress bar is left out until the length is known.
    m_lengthMs = 0;
    m_positionMs = 0;
    if (m_player && m_playing)
        m_player->stop();
    m_lengthPending = true;
    requestRefresh();
}

void VoiceNoteSection::loadLength()
{
    // Cleared before the checks, so a missing file or player is not tried again on every pull; the
    // next change of path sets it again.
    m_lengthPending = false;
    if (!hasNote())
        return;
    media::ClipPlayer* p = player();
    if (!p)
        return;
    p->load(*m_path);
    // Most players learn the length later and say so.
    if (p->duration() > 0)
        m_lengthMs = p->duration();
}

void VoiceNoteSection::pull()
{
    if (m_fromContext) {
        // Read before the path, and kept in a member because reporter() copies it into a callback
        // that can run after the section has gone.
        if (ProviderContainer* c = container())
            m_repo = c->read(state::taskRepositoryProvider);
        setPath(context().task.voiceNotePath);
    }
    // Comes after setPath(), so a path that has just changed gets its length in the same pull.
    if (m_lengthPending)
        loadLength();
}

void VoiceNoteSection::notice(const QString& text)
{
    showSnackBar(this, text, 4000);
}

Task<std::optional<QString>> VoiceNoteSection::finishRecording()
{
    QPointer<VoiceNoteSection> self(this);
    // Set before the wait, so that a click or an interruption during the stop does not begin a
    // second one. m_recorder must exist here; both callers get this far only while m_recording is
    // set.
    m_stopping = true;
    const std::optional<QString> path = co_await m_recorder->stop();
    // Gone meanwhile: its own finishing reports the file.
    if (!self)
        co_return path;
    m_stopping = false;
    // The recording state is reset whether or not a file came back, so a failed write does not
    // leave the row stuck in recording.
    m_tick.stop();
    m_pulse->stop();
    m_recording = false;
    m_elapsedMs = 0;
    m_startedAt.reset();
    relayout();
    if (path) {
        if (const VoiceNoteChanged report = reporter())
            report(*path);
    }
    co_return path;
}

Task<void> VoiceNoteSection::recordingCut()
{
    QPointer<VoiceNoteSection> self(this);
    // An interruption while a stop is already running is left to that stop, which reports the file
    // itself.
    if (!m_recording || m_stopping)
        co_return;
    const std::optional<QString> kept = co_await finishRecording();
    if (!self)
        co_return;
    notice(kept ? s("The microphone went away; the recording so far is kept.")
                : s("Recording stopped: the voice note couldn't be written."));
}

// The one record button both starts and stops. m_starting spans the waits for permission and for
// the start, and every exit with the section still alive clears it; clicks in between do nothing.
Task<void> VoiceNoteSection::toggleRecord()
{
    QPointer<VoiceNoteSection> self(this);
    if (m_starting || m_stopping)
        co_return;
    media::VoiceRecorder* rec = recorder();
    if (!rec)
        co_return;
    if (m_recording) {
        co_await finishRecording();
        co_return;
    }
    m_starting = true;
    const bool permitted = co_await rec->hasPermission();
    if (!self)
        co_return;
    if (!permitted) {
        m_starting = false;
        notice(s("Tavrin needs microphone access to record a voice note."));
        co_return;
    }
    const QString folder = voiceFolder();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        m_starting = false;
        notice(s("Couldn't make the folder for voice notes."));
        co_return;
    }
    // The name holds the time in milliseconds, so recording over a note writes to another file,
    // and m_path keeps the old one until the new one is reported.
    const QString path = QDir(folder).filePath(voiceFileName(m_args.ownerId, DateTime::now().millisecondsSinceEpoch()));
    const bool started = co_await rec->start(path);
    if (!self)
        co_return;
    m_starting = false;
    if (!started) {
        notice(s("Couldn't start recording."));
        co_return;
    }
    // Playback is stopped only once recording has begun, so a refused permission or a failed start
    // does not interrupt it.
    if (m_player && m_playing)
        m_player->stop();
    m_recording = true;
    m_startedAt = DateTime::now();
    m_elapsedMs = 0;
    m_tick.start();
    m_pulse->start();
    relayout();
}

void VoiceNoteSection::tick()
{
    if (!m_startedAt)
        return;
    // Measured from the start time and not by counting ticks, so late ticks do not add up to an
    // error. The lower bound covers a system clock set back during the recording.
    m_elapsedMs = std::max<qint64>(0, DateTime::now().millisecondsSinceEpoch() - m_startedAt->millisecondsSinceEpoch());
    relayout();
}

void VoiceNoteSection::togglePlay()
{
    if (!m_path || m_recording)
        return;
    media::ClipPlayer* p = player();
    if (!p)
        return;
    // m_playing is not changed here; it follows the player's playingChanged signal, which also
    // redraws the button.
    if (m_playing) {
        p->pause();
        return;
    }
    p->load(*m_path);
    p->play();
}

void VoiceNoteSection::stopAndRewind()
{
    if (m_player)
        m_player->stop();
    // Reset here and not left to a signal, so the title reads "0:00 / ..." at once and, when
    // nothing plays, the rewind button goes.
    m_positionMs = 0;
    relayout();
}

QString VoiceNoteSection::titleText() const
{
    // With a length of 75000 and a position of 5000 this gives "0:05 / 1:15"; before the length is
    // known there is only the plain label.
    if (m_lengthMs < 1)
        return s("Voice note");
    return voiceClock(m_positionMs) + s(" / ") + voiceClock(m_lengthMs);
}

QString VoiceNoteSection::recordedText() const
{
    if (!hasNote())
        return {};
    // The recording time is not stored anywhere here; the file's last change serves for it.
    const QDateTime modified = QFileInfo(*m_path).lastModified();
    if (!modified.isValid())
        return {};
    const DateTime at = DateTime::fromQDateTime(modified);
    return s("recorded ") + models::formatDate(at) + s(" at ") + models::formatClock(at);
}

// Nothing means that layOut() draws no bar and adds no height for it. 30000 of 120000 gives 0.25;
// the clamp covers a position reported past the length.
std::optional<double> VoiceNoteSection::progress() const
{
    if (!hasNote() || m_recording || m_lengthMs <= 0)
        return std::nullopt;
    return std::clamp(double(m_positionMs) / double(m_lengthMs), 0.0, 1.0);
}

// Places the controls from left to right, adding a drawing and a click area for each, and returns
// the height used: 36, or 47 with the progress bar. The drawings capture the values of this pass,
// so any change they should show, apart from the dot's opacity, needs another layout.
double VoiceNoteSection::layOut(double width)
{
    const theme::TavrixColors& c = colors();
    const double w = m_fromContext && !context().placed ? std::min(width, kMostWidth) : width;
    QPointer<VoiceNoteSection> self(this);
    const bool present = hasNote();
    const QColor accent = theme::color(c.accent);
    const QColor danger = theme::color(c.danger);
    const QColor muted = theme::color(c.textMuted);
    const double mid = kRow / 2;

    const QRectF record(0, mid - kButton / 2, kButton, kButton);
    const QString recordTip = m_recording ? s("Stop recording")
                                          : (present ? s("Record over this note") : s("Record a voice note"));
    paintWith([record, rec = m_recording, accent, danger](QPainter& p) {
        paintRoundButton(p, record, rec ? kStop : Glyph::mic, rec, rec ? danger : accent);
    });
    addHit(s("record"), record, recordTip, [self] {
        if (self)
            fireAndLog(s("recording a voice note"), self->toggleRecord());
    });
    double x = record.right() + 10;
    if (m_recording) {
        const QRectF dot(x, mid - 4.5, 9, 9);
        // Captures this to read m_dotOpacity at each paint, so the pulse needs only update() and
        // no relayout.
        paintWith([this, dot, danger](QPainter& p) {
            QColor fill = danger;
            fill.setAlphaF(m_dotOpacity);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(dot);
        });
        x = dot.right() + 8;
        QFont strong = px(13, QFont::Bold);
        const QString label = s("Recording  ") + voiceClock(m_elapsedMs);
        const double labelWidth = textWidthOf(label, strong) + 2;
        const QRectF labelBox(x, 0, labelWidth, kRow);
        const QFont hintFont = px(11);
        // The hint gets what is left of the width; on a narrow row that is 0 and never negative.
        const QRectF hintBox(labelBox.right() + 8, 0, std::max(0.0, w - labelBox.right() - 8), kRow);
        paintWith([labelBox, label, strong, hintBox, hintFont, danger, muted](QPainter& p) {
            p.setFont(strong);
            p.setPen(danger);
            p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, label);
            p.setFont(hintFont);
            p.setPen(muted);
            p.drawText(hintBox, Qt::AlignLeft | Qt::AlignVCenter,
                       elided(s("tap stop when you're done"), hintFont, hintBox.width()));
        });
        // Ends here while recording, so the stop button is the only click area: the old note can
        // be neither played nor deleted meanwhile.
        return kRow;
    }
    if (!present)
        return kRow;
    const QRectF play(x, mid - kButton / 2, kButton, kButton);
    paintWith([play, on = m_playing, accent](QPainter& p) { paintRoundButton(p, play, on ? kPause : kPlay, on, accent); });
    addHit(s("play"), play, m_playing ? s("Pause") : s("Play"), [self] {
        if (self)
            self->togglePlay();
    });
    x = play.right() + 6;
    // A paused note keeps its position and so keeps the rewind button; at rest at 0 there is
    // nothing to rewind.
    if (m_playing || m_positionMs > 0) {
        const QRectF stop(x, mid - kButton / 2, kButton, kButton);
        paintWith([stop, accent](QPainter& p) { paintRoundButton(p, stop, kStop, false, accent); });
        addHit(s("rewind"), stop, s("Stop and rewind"), [self] {
            if (self)
                self->stopAndRewind();
        });
        x = stop.right();
    }
    x += 10;
    const QRectF remove(w - 24, mid - 12, 24, 24);
    QFont titleFont = px(13, QFont::DemiBold);
    const QFont lineFont = px(11);
    const QString title = titleText();
    const QString line = recordedText();
    // The text fills the space between the buttons and the bin. At a width of 300 with the rewind
    // button it starts at 122, the bin at 276, and 150 is left; without that button it starts at
    // 90.
    const QRectF column(x, 0, std::max(0.0, remove.left() - x - 4), kRow);
    paintWith([column, title, line, titleFont, lineFont, remove, c](QPainter& p) {
        p.setFont(titleFont);
        p.setPen(theme::color(c.text));
        // With no recording date the title takes the full row height and so sits centred;
        // otherwise it has the upper 18 and the date the line below.
        const QRectF top = line.isEmpty() ? column : QRectF(column.left(), 2, column.width(), 18);
        p.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, elided(title, titleFont, column.width()));
        if (!line.isEmpty()) {
            p.setFont(lineFont);
            p.setPen(theme::color(c.textMuted));
            p.drawText(QRectF(column.left(), 20, column.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                       elided(line, lineFont, column.width()));
        }
        paintGlyphAt(p, remove.center(), 16, Glyph::deleteBin, theme::color(c.textMuted));
    });
    addHit(s("delete"), remove, s("Delete this voice note"), [self] {
        if (!self)
            return;
        // Playback is stopped before the removal is reported. No file is deleted here: the report
        // carries no path, and the row keeps showing the note until setPath() brings the change.
        if (self->m_player && self->m_playing)
            self->m_player->stop();
        if (const VoiceNoteChanged report = self->reporter())
            report(std::nullopt);
    });
    double h = kRow;
    if (const std::optional<double> fill = progress()) {
        h += 8;
        const QRectF track(0, h, w, 3);
        paintWith([track, fill = *fill, c, accent](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withOpacity(c.textFaint, 0.35));
            p.drawRoundedRect(track, 2, 2);
            p.setBrush(accent);
            p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fill, track.height()), 2, 2);
        });
        h += 3;
    }
    return h;
}

} // namespace tavrin::widgets::inspector
