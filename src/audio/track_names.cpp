/*
 * Gives a new track a name from a fixed list, preferring one that is not in use. pickTrackName
 * filters the list against the caller's set and draws from what is left with the caller's random
 * source, so the choice depends on that set, the order of the list and the state of the source.
 */
#include "audio/track_names.h"

#include "platform/base/random.h"

namespace tavrin::audio {

using namespace Qt::StringLiterals;

const QList<QString>& trackNames()
{
    // Moving, adding or removing a name can change which one a given random state picks.
    static const QList<QString> names = {
        u"Ember"_s, u"Drift"_s, u"Halo"_s, u"Nova"_s, u"Wisp"_s, u"Glow"_s, u"Rune"_s, u"Echo"_s, u"Frost"_s,
        u"Bloom"_s, u"Hollow"_s, u"Static"_s, u"Amber"_s, u"Cinder"_s, u"Lull"_s, u"Haze"_s, u"Pulse"_s,
        u"Quartz"_s, u"Ridge"_s, u"Cove"_s, u"Fable"_s, u"Grove"_s, u"Harbor"_s, u"Ivory"_s, u"Jade"_s,
        u"Kindle"_s, u"Lumen"_s, u"Marrow"_s, u"Nectar"_s, u"Onyx"_s, u"Pique"_s, u"Quill"_s, u"Reverie"_s,
        u"Silt"_s, u"Tundra"_s, u"Umber"_s, u"Vellum"_s, u"Willow"_s, u"Yarrow"_s, u"Zephyr"_s, u"Anther"_s,
        u"Brume"_s, u"Coda"_s, u"Dusk"_s, u"Elm"_s, u"Fen"_s, u"Gale"_s, u"Husk"_s, u"Isle"_s, u"Juniper"_s,
        u"Knoll"_s, u"Lark"_s, u"Moth"_s, u"Nook"_s, u"Opal"_s, u"Pyre"_s, u"Quay"_s, u"Roam"_s, u"Sable"_s,
        u"Thicket"_s, u"Undertow"_s, u"Veil"_s, u"Wren"_s, u"Yew"_s, u"Zenith"_s, u"Ashen"_s, u"Birch"_s,
        u"Copse"_s, u"Delta"_s, u"Ferro"_s, u"Grain"_s, u"Heron"_s, u"Indigo"_s, u"Jetty"_s, u"Karst"_s,
        u"Loam"_s, u"Mica"_s, u"Nimbus"_s, u"Orbit"_s, u"Petal"_s, u"Quiver"_s, u"Reed"_s, u"Slate"_s,
        u"Talon"_s, u"Umbra"_s, u"Vale"_s, u"Warble"_s, u"Xylem"_s, u"Yonder"_s, u"Aurora"_s, u"Basalt"_s,
        u"Chime"_s, u"Dune"_s, u"Ebbtide"_s, u"Flint"_s, u"Gossamer"_s, u"Hearth"_s, u"Ion"_s, u"Kelp"_s,
        u"Linden"_s, u"Meadow"_s, u"Needle"_s, u"Ochre"_s, u"Prairie"_s, u"Quartzite"_s, u"Rill"_s,
        u"Spindle"_s, u"Thistle"_s, u"Vapor"_s, u"Whorl"_s, u"Yolk"_s, u"Cascade"_s, u"Driftwood"_s, u"Eave"_s,
        u"Fjord"_s, u"Glacier"_s, u"Hush"_s, u"Isthmus"_s, u"Juncture"_s, u"Knot"_s,
    };
    return names;
}

QString pickTrackName(const QSet<QString>& used, SeededRandom& random)
{
    QList<QString> candidates;
    for (const QString& name : trackNames()) {
        if (!used.contains(name))
            candidates.append(name);
    }
    // Once all the names are used the whole list is open again, so names then repeat. This also
    // keeps the draw below from having nothing to choose from.
    if (candidates.isEmpty())
        candidates = trackNames();
    // Makes one draw per call, even when a single candidate is left.
    return candidates[qsizetype(random.nextInt(candidates.size()))];
}

} // namespace tavrin::audio
