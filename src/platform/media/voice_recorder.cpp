// GStreamer first: its GLib headers name members after Qt's keywords.
#include <gst/gst.h>

#include "platform/media/voice_recorder.h"

#include "platform/base/debug_log.h"

#include <QAudioDevice>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>

#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <memory>
#include <utility>

namespace tavrin::media {

namespace {

using namespace std::chrono_literals;

QString s(const char* text) { return QString::fromUtf8(text); }

void log(const QString& text) { debugLine(s("voice recorder"), text); }

// Listed in the order the audio flows, and build links neighbours in this order. build also picks
// parts by position: 0 is the source, 1 the element behind it, 3 the caps, 4 the encoder and 6 the
// file, so moving an entry here means changing those indexes too.
constexpr const char* kParts[] = {"pulsesrc", "audioconvert", "audioresample", "capsfilter",
                                   "avenc_aac", "mp4mux",       "filesink"};

// GStreamer and these plugins take about a second to load the first time:
// loaded once, off the UI thread.
QFuture<bool> gstLoaded()
{
    // The first call starts the load on a pool thread; later calls get the same future, finished
    // or not, so the work runs once per process.
    static const QFuture<bool> loaded = QtConcurrent::run([] {
        if (!gstreamerReady())
            return false;
        for (const char* name : kParts) {
            GstElementFactory* factory = gst_element_factory_find(name);
            if (!factory)
                continue; // told when the recorder is built
            // The load hands back a reference of its own, apart from the one the find gave, hence
            // two unrefs.
            if (GstPluginFeature* feature = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
                gst_object_unref(feature);
            gst_object_unref(factory);
        }
        return true;
    });
    return loaded;
}

struct GstUnref {
    void operator()(GstMessage* m) const { gst_message_unref(m); }
};
using Message = std::shared_ptr<GstMessage>;

// Records through one GStreamer pipeline per recording and follows it with m_phase. Streaming
// threads post bus messages, onBus queues them to this object's thread, and handle turns them into
// phase changes; start and stop poll the phase in 20 ms sleeps. After a recording ends by itself
// the pipeline stays until stop is called, and start refuses while it is there.
class GstVoiceRecorder final : public VoiceRecorder {
    Q_OBJECT

public:
    // Needed even in mid-recording: the bus handler holds a plain pointer to this object, and
    // tearDown removes it before the members go.
    ~GstVoiceRecorder() override { tearDown(); }

    bool hasMicrophone() const override { return !QMediaDevices::defaultAudioInput().isNull(); }

    Task<bool> hasPermission() override
    {
        // Nothing here asks the user; without a microphone there is nothing to use.
        co_return hasMicrophone();
    }

    Task<bool> start(QString path) override
    {
        // The recorder may be destroyed while this coroutine sleeps, so self is tested after every
        // co_await before a member is touched.
        QPointer<GstVoiceRecorder> self(this);
        if (m_pipeline || m_phase != Phase::idle || QMediaDevices::defaultAudioInput().isNull())
            co_return false;
        // Set before the first wait, so that a second start arriving while the plugins load is
        // turned away by the check above.
        m_phase = Phase::starting;
        const bool loaded = co_await gstLoaded();
        if (!self)
            co_return false;
        m_phase = Phase::idle;
        if (!loaded || !usable(path) || !build(path))
            co_return false;
        // Must come before the pipeline is set playing: handle takes the change to PLAYING for a
        // start only in this phase.
        m_phase = Phase::starting;
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            log(s("could not start recording into ") + path);
            m_phase = Phase::failed;
        }
        // The state call returns before sound flows, so success is read from the phase that handle
        // sets. An error, or a stop called meanwhile, also moves the phase off starting and ends
        // the wait early.
        const QDeadlineTimer deadline(4s);
        while (m_phase == Phase::starting && !deadline.hasExpired()) {
            co_await QCoro::sleepFor(20ms);
            if (!self)
                co_return false;
        }
        if (m_phase == Phase::recording)
            co_return true;
        if (m_phase == Phase::starting)
            log(s("the microphone did not start in time"));
        tearDown();
        // Only what this start made: the path was free before it.
        QFile::remove(path);
        co_return false;
    }

    Task<std::optional<QString>> stop() override
    {
        QPointer<GstVoiceRecorder> self(this);
        // m_stopRunning covers the whole of finish, including the time after tearDown when
        // m_pipeline is already null; a check of the pipeline alone would give a second caller
        // nothing.
        if (m_stopRunning) {
            // A second caller (a panel closing while it stops) gets the same file.
            while (self && m_stopRunning)
                co_await QCoro::sleepFor(20ms);
            co_return self ? m_stopResult : std::nullopt;
        }
        if (!m_pipeline)
            co_return std::nullopt;
        m_stopRunning = true;
        std::optional<QString> result = co_await finish();
        if (!self)
            co_return std::nullopt;
        m_stopRunning = false;
        // Stored in the same run as the flag is cleared, with no wait between, so a waiting caller
        // that sees the flag down also sees this result.
        m_stopResult = result;
        co_return result;
    }

    bool recording() const override { return m_phase == Phase::recording; }

private:
    // The usual way is idle, starting, recording, finishing, ended. A lost microphone goes through
    // cut instead of finishing, and other errors lead to failed. ended and failed still hold a
    // pipeline; tearDown brings back idle.
    enum class Phase { idle, starting, recording, finishing, cut, ended, failed };

    Task<std::optional<QString>> finish()
    {
        QPointer<GstVoiceRecorder> self(this);
        // Tells handle that the coming end was asked for, so it does not send interrupted.
        m_stopAsked = true;
        // In cut the end of stream is already under way, and in ended or failed there is nothing
        // left to end, so those phases skip the event and go on to the wait or past it.
        if (m_phase == Phase::recording || m_phase == Phase::starting) {
            m_phase = Phase::finishing;
            // The source ends the stream; the muxer then writes its index.
            gst_element_send_event(m_pipeline, gst_event_new_eos());
        }
        const QDeadlineTimer deadline(5s);
        while ((m_phase == Phase::finishing || m_phase == Phase::cut) && !deadline.hasExpired()) {
            co_await QCoro::sleepFor(20ms);
            if (!self)
                co_return std::nullopt;
        }
        // Read before tearDown, which resets the phase to idle.
        const bool ended = m_phase == Phase::ended;
        if (!ended && m_phase != Phase::failed)
            log(s("the file was not finished in time"));
        tearDown();
        const QString path = std::exchange(m_path, QString());
        if (!ended || !mp4Complete(path)) {
            if (ended)
                log(s("nothing was recorded into ") + path);
            co_return std::nullopt;
        }
        co_return path;
    }

    // What a bus message is answered with runs on the UI thread; the
    // generation drops what an earlier pipeline still had on its way.
    struct BusTarget {
        // Not owned. It stays valid because tearDown takes the handler off the bus before the
        // recorder is gone.
        GstVoiceRecorder* owner;
        quint64 generation;
    };

    // Runs on whichever thread posts the message, often a streaming thread, so it touches no
    // recorder state itself and just queues the work.
    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data)
    {
        const auto* target = static_cast<const BusTarget*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_STATE_CHANGED: {
            Message held(gst_message_ref(message), GstUnref());
            QMetaObject::invokeMethod(
                target->owner,
                [owner = target->owner, generation = target->generation, held] {
                    // Compared on the recorder's thread, where the counter is also changed, so no
                    // lock is needed. For example, the first build makes it 1 and its tearDown 2;
                    // a message queued with 1 is then ignored, also when the next build has made
                    // it 3.
                    if (generation == owner->m_generation)
                        owner->handle(held.get());
                },
                Qt::QueuedConnection);
            break;
        }
        default:
            break;
        }
        return GST_BUS_DROP;
    }

    bool usable(const QString& path)
    {
        const QFileInfo file(path);
        if (file.isDir()) {
            log(path + s(" is a folder"));
            return false;
        }
        // exists follows links and is false for a link whose target is missing, so links are
        // tested on their own. start relies on this refusal when it removes the file after a
        // failed start.
        if (file.exists() || file.isSymLink()) {
            log(s("a file is already at ") + path);
            return false;
        }
        const QFileInfo folder(file.absolutePath());
        if (!folder.isDir() || !folder.isWritable()) {
            log(s("cannot write into ") + folder.filePath());
            return false;
        }
        return true;
    }

    bool build(const QString& path)
    {
        struct Part {
            const char* factory;
            GstElement* element;
        };
        Part parts[std::size(kParts)];
        for (std::size_t i = 0; i < std::size(kParts); ++i)
            parts[i] = {kParts[i], nullptr};
        m_pipeline = gst_pipeline_new("voice");
        bool whole = true;
        // Goes on after a missing element, so one attempt logs all that are missing. Those already
        // made belong to the pipeline and go with it in tearDown.
        for (Part& part : parts) {
            part.element = gst_element_factory_make(part.factory, nullptr);
            if (!part.element) {
                log(s("GStreamer has no ") + s(part.factory) + s(" (scripts/setup installs it)"));
                whole = false;
                continue;
            }
            gst_bin_add(GST_BIN(m_pipeline), part.element);
        }
        if (!whole) {
            tearDown();
            return false;
        }
        m_source = parts[0].element;
        m_afterSource = parts[1].element;
        // Sample rate and channels are fixed here, behind the converter and resampler, so a
        // microphone with another format, say 48000 Hz mono, is converted to 44100 Hz stereo
        // before the encoder.
        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, 44'100, "channels", G_TYPE_INT, 2, nullptr);
        g_object_set(parts[3].element, "caps", caps, nullptr);
        gst_caps_unref(caps);
        g_object_set(parts[4].element, "bitrate", 128'000, nullptr);
        const QByteArray location = QFile::encodeName(path);
        g_object_set(parts[6].element, "location", location.constData(), nullptr);
        for (std::size_t i = 0; i + 1 < std::size(parts); ++i) {
            if (!gst_element_link(parts[i].element, parts[i + 1].element)) {
                log(s("cannot link ") + s(parts[i].factory) + s(" to ") + s(parts[i + 1].factory));
                tearDown();
                return false;
            }
        }
        // Raised before the handler is set, so that the target carries the number of this
        // pipeline.
        ++m_generation;
        GstBus* bus = gst_element_get_bus(m_pipeline);
        // The bus owns the target and deletes it through the last argument when the handler is
        // replaced, as tearDown does.
        gst_bus_set_sync_handler(bus, &GstVoiceRecorder::onBus, new BusTarget{this, m_generation},
                                 [](gpointer data) { delete static_cast<BusTarget*>(data); });
        gst_object_unref(bus);
        m_path = path;
        m_stopAsked = false;
        return true;
    }

    void handle(GstMessage* message)
    {
        if (!m_pipeline)
            return;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STATE_CHANGED:
            // Every element reports its own state changes; the pipeline's own one tells that the
            // whole chain has reached PLAYING.
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline) && m_phase == Phase::starting) {
                GstState now = GST_STATE_NULL;
                gst_message_parse_state_changed(message, nullptr, &now, nullptr);
                if (now == GST_STATE_PLAYING)
                    m_phase = Phase::recording;
            }
            break;
        case GST_MESSAGE_EOS: {
            const bool byItself = !m_stopAsked;
            m_phase = Phase::ended;
            // Written to its end; the threads may stop now.
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            if (byItself)
                emit interrupted();
            break;
        }
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            log(QString::fromUtf8(error ? error->message : "unknown error"));
            g_clear_error(&error);
            // The source can be the sender itself or hold the sender inside it; both count as the
            // microphone failing.
            const bool fromSource = gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(m_source)) ||
                                    GST_MESSAGE_SRC(message) == GST_OBJECT(m_source);
            // The file is whole, or the same loss told again.
            if (m_phase == Phase::ended || m_phase == Phase::failed || (fromSource && m_phase == Phase::cut))
                break;
            if (fromSource && (m_phase == Phase::recording || m_phase == Phase::finishing)) {
                // The microphone went away: what came before it is kept, so
                // the stream is ended behind the source and the file finished.
                m_phase = Phase::cut;
                // Sent into the element after the source, the event passes through encoder and
                // muxer to the file, and its arrival comes back as the EOS message that sets
                // ended.
                if (GstPad* pad = gst_element_get_static_pad(m_afterSource, "sink")) {
                    gst_pad_send_event(pad, gst_event_new_eos());
                    gst_object_unref(pad);
                }
                break;
            }
            const bool wasRecording = m_phase == Phase::recording || m_phase == Phase::cut;
            m_phase = Phase::failed;
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            // Before recording began, start reports the failure by returning false; after a stop
            // was asked for, stop returns nothing. The signal is for a loss nobody is waiting on.
            if (wasRecording && !m_stopAsked)
                emit interrupted();
            break;
        }
        default:
            break;
        }
    }

    // Does nothing without a pipeline, so it may be called repeatedly. m_path is left alone, which
    // lets finish read it afterwards.
    void tearDown()
    {
        if (!m_pipeline)
            return;
        // Joins the streaming threads, so none calls back after this.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        // Replacing the handler also frees its BusTarget.
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_source = nullptr;
        m_afterSource = nullptr;
        // Messages this pipeline has already queued no longer match and are dropped.
        ++m_generation;
        m_phase = Phase::idle;
    }

    GstElement* m_pipeline = nullptr;
    // This and m_afterSource are borrowed from the pipeline, which owns its elements; they are
    // valid as long as m_pipeline is set.
    GstElement* m_source = nullptr;
    GstElement* m_afterSource = nullptr;
    quint64 m_generation = 0;
    Phase m_phase = Phase::idle;
    bool m_stopAsked = false;
    bool m_stopRunning = false;
    // What the last finished stop returned, kept for callers that came while it ran.
    std::optional<QString> m_stopResult;
    QString m_path;
};

} // namespace

// Walks the top-level boxes by their lengths without reading their contents. With boxes of 32
// (ftyp), 5000 (mdat) and 900 (moov) bytes, the position goes 0, 32, 5032, 5932, and the file is
// complete if its size is exactly 5932. A cut-off last box carries the position past the size and
// fails.
bool mp4Complete(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    qint64 at = 0;
    bool samples = false;
    bool index = false;
    for (int boxes = 0; at + 8 <= size && boxes < 64; ++boxes) {
        if (!file.seek(at))
            return false;
        // Up to 16 bytes, enough for the long header; a short last box may give fewer, and 8 are
        // enough for a length and a type.
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return false;
        const auto u32 = [&](int i) {
            return (quint64(quint8(head[i])) << 24) | (quint64(quint8(head[i + 1])) << 16) |
                   (quint64(quint8(head[i + 2])) << 8) | quint64(quint8(head[i + 3]));
        };
        // Lengths are big-endian and include the header. The value 1 means that the real length
        // follows the type as 64 bits.
        quint64 length = u32(0);
        if (length == 1 && head.size() == 16)
            length = (u32(8) << 32) | u32(12);
        if (length < 8)
            return false; // 0: runs to the end, still being written
        // Longer than its own header means there is sound inside: an 8-byte mdat with a plain
        // header is empty and does not count.
        if (head.mid(4, 4) == "mdat")
            samples = length > (head.size() == 16 && u32(0) == 1 ? 16u : 8u);
        if (head.mid(4, 4) == "moov")
            index = at + qint64(length) <= size;
        at += qint64(length);
    }
    return index && samples && at == size;
}

std::unique_ptr<VoiceRecorder> makeVoiceRecorder()
{
    return std::make_unique<GstVoiceRecorder>();
}

bool gstreamerReady()
{
    // A local static is initialised once even when threads race for it, which matters as gstLoaded
    // calls this from a pool thread. A failure is kept too: later calls return false without a new
    // try.
    static const bool ready = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (!ok)
            debugLine(s("media"), s("GStreamer did not start: ") + QString::fromUtf8(error ? error->message : "unknown"));
        g_clear_error(&error);
        return ok;
    }();
    return ready;
}

} // namespace tavrin::media

#include "voice_recorder.moc"
