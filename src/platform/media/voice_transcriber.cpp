/*
 * Keeps one speech engine and its running transcript in a process-wide state that the static
 * methods share. ensureChecked has to end with a yes before startListening does anything; the
 * engine's reports then overwrite the transcript, and stopListening hands over the last one and
 * empties it. titleFor works on its arguments alone and reads none of that state.
 */
#include "platform/media/voice_transcriber.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include <exception>

namespace tavrin::media {

namespace {

struct TranscriberState {
    std::unique_ptr<SpeechEngine> engine;
    bool checked = false;
    bool available = false;
    QString transcript;
    // Raised by every new engine, so a check of an old one lands nowhere.
    quint64 generation = 0;
};

TranscriberState& state()
{
    static TranscriberState s;
    return s;
}

} // namespace

SpeechEngine& VoiceTranscriber::_engine()
{
    TranscriberState& s = state();
    if (!s.engine)
        s.engine = makeSpeechEngine();
    return *s.engine;
}

void VoiceTranscriber::installEngine(std::unique_ptr<SpeechEngine> engine)
{
    TranscriberState& s = state();
    s.engine = std::move(engine);
    s.checked = false;
    s.available = false;
    s.transcript.clear();
    ++s.generation;
}

Task<void> VoiceTranscriber::ensureChecked()
{
    TranscriberState& s = state();
    if (s.checked)
        co_return;
    // Set before the wait, so that a second call during it does not initialise the engine again;
    // until the wait ends, available stays false.
    s.checked = true;
    // Taken before the wait: if installEngine runs meanwhile, the numbers differ and the old
    // engine's answer is dropped.
    const quint64 generation = s.generation;
    bool ok = false;
    try {
        ok = co_await _engine().initialize();
    } catch (...) {
        ok = false;
    }
    if (state().generation == generation)
        state().available = ok;
}

bool VoiceTranscriber::available() { return state().available; }

Task<void> VoiceTranscriber::startListening(std::function<void(QString text)> onText)
{
    if (!state().available)
        co_return;
    state().transcript.clear();
    const quint64 generation = state().generation;
    co_await _engine().listen(SpeechListenOptions{}, [onText, generation](QString text) {
        if (state().generation != generation)
            return;
        state().transcript = text;
        if (onText)
            onText(text);
    });
}

Task<std::optional<QString>> VoiceTranscriber::stopListening()
{
    // Asks the state directly, since _engine() would create an engine just to stop it.
    if (state().engine && state().engine->listening())
        co_await state().engine->stop();
    // Read after the stop, so a report that arrives while the engine stops still counts.
    const QString text = state().transcript.trimmed();
    state().transcript.clear();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

QString VoiceTranscriber::titleFor(const QStringList& existingTitles, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        return _asTitle(trimmed);
    static const QRegularExpression numbered(QStringLiteral("^voice task ([0-9]+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // "Voice task 2" and "voice task 7" give "Voice task 8": gaps are not filled, and with no
    // match the number is 1.
    qint64 highest = 0;
    for (const QString& title : existingTitles) {
        const QRegularExpressionMatch m = numbered.match(title.trimmed());
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qint64 n = m.captured(1).toLongLong(&ok);
        // A number too long to count up from is no number of ours.
        if (ok && n < std::numeric_limits<qint64>::max())
            highest = std::max(highest, n);
    }
    return QStringLiteral("Voice task ") + QString::number(highest + 1);
}

QString VoiceTranscriber::_asTitle(const QString& text)
{
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    QString line = (newline < 0 ? text : text.left(newline)).trimmed();
    if (line.size() > 60) {
        qsizetype cut = 60;
        // Never half a surrogate pair.
        if (line.at(cut - 1).isHighSurrogate())
            --cut;
        QString head = line.left(cut);
        const qsizetype blank = head.lastIndexOf(QLatin1Char(' '));
        // A last blank at 45 leaves 45 units; one at 30 or before is ignored, so a long word does
        // not shrink the title to a stub.
        if (blank > 30)
            head = head.left(blank);
        line = head + QChar(0x2026);
    }
    qsizetype end = line.size();
    // The "…" is neither a point nor a space, so it survives this loop.
    while (end > 0 && (line.at(end - 1) == QLatin1Char('.') || line.at(end - 1).isSpace()))
        --end;
    line.truncate(end);
    // A line of points alone is empty by now, and at(0) below needs a character.
    if (line.isEmpty())
        return line;
    const qsizetype firstLength = line.at(0).isHighSurrogate() && line.size() > 1 ? 2 : 1;
    return line.left(firstLength).toUpper() + line.mid(firstLength);
}

} // namespace tavrin::media
