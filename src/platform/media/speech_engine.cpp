// GStreamer first: its GLib headers name members after Qt's keywords.
#include <gst/gst.h>

#include <pocketsphinx.h>

#include "platform/media/speech_engine.h"

#include "platform/base/debug_log.h"
#include "platform/media/voice_recorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QAudioDevice>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <mutex>
#include <string>

namespace tavrin::media {

namespace {

// Turns microphone sound into text through a GStreamer pipeline and a pocketsphinx decoder.
// initialize() loads the decoder on a worker thread and has to succeed before listen() does
// anything. listen() builds the pipeline and opens an utterance; onBuffer() then decodes on the
// streaming thread and queues changed text to report(), while a timer applies the time limits. A
// non-null m_pipeline marks a running session, and the stream has to be halted before another
// thread touches the decoder or m_lastHyp.
QString s(const char* text) { return QString::fromUtf8(text); }

void log(const QString& text) { debugLine(s("speech engine"), text); }

// The English model of Debian's pocketsphinx-en-us.
constexpr char kModelDir[] = "/usr/share/pocketsphinx/model/en-us";

struct ModelFiles {
    QString hmm, lm, dict;
};

// The acoustic model is a directory, the language model and the dictionary are plain files. If one
// of the three is absent the result is empty, and initialize() answers false.
std::optional<ModelFiles> modelFiles()
{
    const QDir dir(s(kModelDir));
    ModelFiles files{dir.filePath(s("en-us")), dir.filePath(s("en-us.lm.bin")), dir.filePath(s("cmudict-en-us.dict"))};
    if (!QFileInfo(files.hmm).isDir() || !QFileInfo(files.lm).isFile() || !QFileInfo(files.dict).isFile())
        return std::nullopt;
    return files;
}

// In link order, source to sink. build() also picks elements by index, 3 for the caps filter and 4
// for the sink, so a change of order here has to be made there too.
constexpr const char* kParts[] = {"pulsesrc", "audioconvert", "audioresample", "capsfilter", "fakesink"};

struct Decoder {
    ps_decoder_t* ps = nullptr;
    ~Decoder()
    {
        if (ps)
            ps_free(ps);
    }
};

// Loading the model takes about a second: off the UI thread.
std::shared_ptr<Decoder> loadDecoder(ModelFiles files)
{
    if (!gstreamerReady())
        return nullptr;
    // Looking for the elements now lets a missing plugin fail initialize() rather than a later
    // listen().
    for (const char* name : kParts) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory) {
            log(s("no GStreamer element ") + s(name));
            return nullptr;
        }
        // The lookup returns a reference of its own, which has to be given back.
        gst_object_unref(factory);
    }
    // Named locals, because constData() only borrows: the bytes have to live until the
    // configuration is parsed.
    const QByteArray hmm = files.hmm.toUtf8(), lm = files.lm.toUtf8(), dict = files.dict.toUtf8();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!config)
        return nullptr;
    auto decoder = std::make_shared<Decoder>();
    decoder->ps = ps_init(config);
    // ps_init() holds its own reference to the configuration, so this one is released whether or
    // not it succeeded.
    cmd_ln_free_r(config);
    if (!decoder->ps)
        return nullptr;
    return decoder;
}

// pocketsphinx on the default input at 16 kHz, mono, 16-bit. The streaming
// thread feeds the decoder; texts reach the UI thread queued.
class SphinxSpeechEngine final : public QObject, public SpeechEngine {
    Q_OBJECT

public:
    SphinxSpeechEngine()
    {
        m_watch.setInterval(250);
        connect(&m_watch, &QTimer::timeout, this, [this] { checkLimits(); });
    }
    ~SphinxSpeechEngine() override { tearDown(); }

    Task<bool> initialize() override
    {
        // The engine may be destroyed while the model loads; this turns null then, and no member
        // may be touched after the wait without checking it.
        QPointer<SphinxSpeechEngine> self(this);
        // No microphone: nothing to listen to, model or not.
        if (QMediaDevices::defaultAudioInput().isNull())
            co_return false;
        if (m_decoder)
            co_return true;
        const std::optional<ModelFiles> files = modelFiles();
        if (!files)
            co_return false;
        std::shared_ptr<Decoder> decoder = co_await QtConcurrent::run(loadDecoder, *files);
        if (!self)
            co_return false;
        m_decoder = std::move(decoder);
        co_return m_decoder != nullptr;
    }

    Task<void> listen(SpeechListenOptions options, std::function<void(QString)> onText) override
    {
        // A call during a running session is ignored, and that session keeps its options and
        // callback.
        if (!m_decoder || m_pipeline)
            co_return;
        m_options = options;
        m_onText = std::move(onText);
        if (!build())
            co_return;
        // All of this comes before PLAYING, since onBuffer() may run at once and needs an open
        // utterance, a running clock and a cleared last text.
        m_lastHyp.clear();
        m_heardAt.store(0);
        ps_start_utt(m_decoder->ps);
        m_clock.start();
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            log(s("the microphone did not start"));
            tearDown();
            co_return;
        }
        m_watch.start();
        co_return;
    }

    Task<void> stop() override
    {
        finish();
        co_return;
    }

    bool listening() const override { return m_pipeline != nullptr; }

private:
    bool build()
    {
        m_pipeline = gst_pipeline_new("speech");
        GstElement* parts[std::size(kParts)] = {};
        for (std::size_t i = 0; i < std::size(kParts); ++i) {
            parts[i] = gst_element_factory_make(kParts[i], nullptr);
            if (!parts[i]) {
                log(s("no GStreamer element ") + s(kParts[i]));
                // The elements are not in the pipeline yet, so releasing it would not release
                // them. Slots not reached are still null from the initialiser.
                for (GstElement* made : parts)
                    if (made)
                        gst_object_unref(made);
                gst_object_unref(m_pipeline);
                m_pipeline = nullptr;
                return false;
            }
        }
        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                            16000, "channels", G_TYPE_INT, 1, "layout", G_TYPE_STRING,
                                            "interleaved", nullptr);
        g_object_set(parts[3], "caps", caps, nullptr);
        gst_caps_unref(caps);
        // fakesink emits handoff only when asked to. Without sync it passes buffers on as they
        // arrive instead of holding them to the clock.
        g_object_set(parts[4], "signal-handoffs", TRUE, "sync", FALSE, nullptr);
        g_signal_connect(parts[4], "handoff", G_CALLBACK(&SphinxSpeechEngine::onBuffer), this);
        // The bin takes ownership here; from now on releasing the pipeline releases its elements.
        for (GstElement* part : parts)
            gst_bin_add(GST_BIN(m_pipeline), part);
        bool linked = true;
        for (std::size_t i = 0; i + 1 < std::size(kParts); ++i)
            linked = linked && gst_element_link(parts[i], parts[i + 1]);
        if (!linked) {
            log(s("the speech pipeline did not link"));
            gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
            return false;
        }
        return true;
    }

    // On GStreamer's streaming thread.
    static void onBuffer(GstElement*, GstBuffer* buffer, GstPad*, gpointer data)
    {
        auto* self = static_cast<SphinxSpeechEngine*>(data);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        ps_decoder_t* ps = self->m_decoder->ps;
        // The length counts samples, not bytes: 640 bytes are 320 samples, or 20 ms at 16 kHz.
        ps_process_raw(ps, reinterpret_cast<const int16*>(map.data), map.size / sizeof(int16), FALSE, FALSE);
        gst_buffer_unmap(buffer, &map);
        if (ps_get_in_speech(ps))
            self->m_heardAt.store(self->m_clock.elapsed());
        const char* hyp = ps_get_hyp(ps, nullptr);
        // Copied, because the decoder owns the returned string and may replace it on a later call.
        const std::string text = hyp ? hyp : "";
        if (text.empty() || text == self->m_lastHyp)
            return;
        self->m_lastHyp = text;
        // With the engine as context object, Qt drops calls still queued when it is destroyed.
        QMetaObject::invokeMethod(
            self, [self, text = QString::fromStdString(text)] { self->report(text); }, Qt::QueuedConnection);
    }

    void report(const QString& text)
    {
        // A queued text that arrives once the session has ended is dropped.
        if (m_pipeline && m_onText)
            m_onText(text);
    }

    void checkLimits()
    {
        if (!m_pipeline)
            return;
        const qint64 now = m_clock.elapsed();
        // Both times count from the start of the session, and m_heardAt starts at 0, so silence
        // from the outset counts as a pause. With the default limits, speech last heard at 12,000
        // ms ends the session at the first tick from 42,000 ms on.
        if (now >= m_options.listenForMs || now - m_heardAt.load() >= m_options.pauseForMs)
            finish();
    }

    // Stops the stream (which ends the streaming thread's use of the
    // decoder), then takes the utterance's last words.
    void finish()
    {
        if (!m_pipeline)
            return;
        m_watch.stop();
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        // Closing the utterance can still alter the hypothesis, so it is read again and passed on
        // only if it differs from the last one seen.
        ps_end_utt(m_decoder->ps);
        const char* hyp = ps_get_hyp(m_decoder->ps, nullptr);
        const std::string text = hyp ? hyp : "";
        if (!text.empty() && text != m_lastHyp && m_onText)
            m_onText(QString::fromStdString(text));
        m_lastHyp.clear();
    }

    // Ends a session without delivering a last text, for a failed start and for destruction. The
    // stream halts first, so onBuffer() can no longer reach the members.
    void tearDown()
    {
        m_watch.stop();
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
            ps_end_utt(m_decoder->ps);
        }
    }

    std::shared_ptr<Decoder> m_decoder;
    GstElement* m_pipeline = nullptr;
    // checkLimits() reads the two time limits from here.
    SpeechListenOptions m_options;
    std::function<void(QString)> m_onText;
    std::string m_lastHyp; // the streaming thread's while listening
    QElapsedTimer m_clock;
    // Milliseconds on m_clock when speech was last detected; atomic because the streaming thread
    // writes it and the timer's handler reads it.
    std::atomic<qint64> m_heardAt{0};
    QTimer m_watch;
};

} // namespace

// Cheap to call: the model is not loaded until initialize().
std::unique_ptr<SpeechEngine> makeSpeechEngine() { return std::make_unique<SphinxSpeechEngine>(); }

} // namespace tavrin::media

#include "speech_engine.moc"
