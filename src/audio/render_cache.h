#pragma once

// A folder of rendered or unpacked sounds under the application-support
// folder ("focus", "chiptune", "generated_music"). A file is made once, under
// a name that carries the version of the code that made it, written whole
// (".part", then renamed) and reused while it is longer than a stub; requests
// for one name while it is being made share that one making. Failures give
// no file, never a message: the caller plays silence.

#include "platform/base/async.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin::audio {

class RenderCache {
public:
    // Makes a file's bytes; empty bytes (or a throw) make no file.
    using Maker = std::function<Task<QByteArray>()>;

    struct Options {
        QString folderName;
        // Files of another version of the code, removed by sweep().
        std::function<bool(const QString& fileName)> isStale;
        // Sweep when the folder is first prepared in the run.
        bool sweepOnFirstUse = false;
    };

    explicit RenderCache(Options options);

    // The folder, created when missing; none without an application-support
    // folder. Prepared once per run.
    std::optional<QString> folder();
    // Removes the stale files; a failure ends it quietly.
    void sweep();

    // The path of the folder's file `name`, made by `make` when it is
    // missing or holds at most `stubBytes` bytes. `beforeMaking` runs just
    // before a making starts.
    Task<std::optional<QString>> file(QString name, qint64 stubBytes, Maker make,
                                      std::function<void()> beforeMaking = {});

    // Whether a making of `name` is under way (tests).
    bool making(const QString& name) const { return m_inFlight.contains(name); }

private:
    Task<std::optional<QString>> produce(QString name, qint64 stubBytes, Maker make, std::function<void()> before);

    Options m_options;
    std::optional<QString> m_folder;
    QHash<QString, QFuture<std::optional<QString>>> m_inFlight;
};

} // namespace tavrin::audio
