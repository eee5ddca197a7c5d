// Writes the content the app ships beside itself into the folder given as
// its one argument: the touch sounds as sfx/<stem>.wav, the companion's
// blip as companion/sfx/blip.wav, the ambient recordings, the companion's
// tracks, its sprite sheet and atlas under companion/, and the speech
// bubble's emoji under companion/emoji/. A file whose bytes are already
// right is left alone, so a rebuild touches nothing.
#include "audio/touch_sounds.h"
#include "make_ambient_assets.h"
#include "make_emoji_assets.h"
#include "widgets/companion/companion_art.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets FOLDER\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    if (!root.mkpath(QStringLiteral("sfx"))) {
        std::fprintf(stderr, "make_assets: cannot make %s/sfx\n", argv[1]);
        return 1;
    }
    if (!root.mkpath(QStringLiteral("companion/sfx"))) {
        std::fprintf(stderr, "make_assets: cannot make %s/companion/sfx\n", argv[1]);
        return 1;
    }
    QList<std::pair<QString, QByteArray>> sounds;
    for (const QString& stem : tavrin::audio::touchSoundStems())
        sounds.append({QStringLiteral("sfx/") + stem + QStringLiteral(".wav"), tavrin::audio::touchSoundWav(stem)});
    sounds.append({QStringLiteral("companion/sfx/blip.wav"), tavrin::audio::companionBlipWav()});
    for (const auto& [key, bytes] : sounds) {
        const QString path = root.filePath(key);
        QFile old(path);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
            continue;
        old.close();
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            std::fprintf(stderr, "make_assets: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (!tavrin::widgets::companion::writeCompanionArt(root))
        return 1;
    if (!makeEmojiAssets(root))
        return 1;
    return makeAmbientAssets(root) ? 0 : 1;
}
