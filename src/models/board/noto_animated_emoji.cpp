/*
 * Turns a fixed table of emoji codes, names and search words into stickers, finds them by text and
 * builds the address of each picture. The table is converted once, on the first call to all(), and
 * the resulting list is then shared by later callers. A search walks that list from front to back
 * and asks each sticker whether it matches, so table order is result order. Picture addresses are
 * not stored: they are put together on request from the sticker's code and the host configured at
 * that moment.
 */
#include "models/board/noto_animated_emoji.h"

#include "platform/net/online_addresses.h"

#include <initializer_list>

namespace tavrin::models {

namespace {

// Plain row of literals. The keyword arrays last as long as the table because the rows are
// initialised in place at namespace scope; an initializer_list does not own its words, so a row
// built in a function and copied out would be left pointing at a dead array.
struct Entry {
    const char* code;
    const char* name;
    std::initializer_list<const char*> keywords;
};

// Code points, names and search words; the order is the search's.
const Entry kEntries[] = {
    {"1f600", "grin", {"happy", "smile", "face"}},
    {"1f602", "crying laughing", {"lol", "laugh", "funny", "haha"}},
    {"1f923", "rolling laughing", {"rofl", "laugh", "funny"}},
    {"1f60d", "heart eyes", {"love", "crush", "adore"}},
    {"1f970", "smiling hearts", {"love", "aww", "sweet"}},
    {"1f618", "blowing kiss", {"kiss", "love"}},
    {"1f60e", "sunglasses", {"cool", "sunglasses"}},
    {"1f929", "star struck", {"wow", "amazed", "stars"}},
    {"1f973", "party face", {"party", "celebrate", "birthday"}},
    {"1f971", "yawn", {"tired", "sleepy", "bored"}},
    {"1f634", "sleeping", {"sleep", "tired", "zzz"}},
    {"1f62d", "sobbing", {"cry", "sad", "tears"}},
    {"1f622", "crying", {"cry", "sad"}},
    {"1f621", "rage", {"angry", "mad", "furious"}},
    {"1f624", "steam nose", {"angry", "annoyed"}},
    {"1f914", "thinking", {"think", "hmm", "wonder"}},
    {"1f644", "eye roll", {"annoyed", "whatever", "ugh"}},
    {"1f610", "neutral", {"meh", "blank", "straight"}},
    {"1f631", "scream", {"shock", "scared", "omg"}},
    {"1f92f", "mind blown", {"shock", "wow", "explode"}},
    {"1f974", "woozy", {"dizzy", "drunk", "confused"}},
    {"1f925", "lying", {"pinocchio", "liar", "nose"}},
    {"1f92b", "shush", {"quiet", "secret", "hush"}},
    {"1f60f", "smirk", {"smug", "sly", "cheeky"}},
    {"1f60c", "relieved", {"calm", "content", "chill"}},
    {"1f637", "mask", {"sick", "ill", "mask"}},
    {"1f915", "bandage", {"hurt", "injured", "ouch"}},
    {"1f92e", "vomiting", {"sick", "gross", "yuck"}},
    {"1f480", "skull", {"dead", "died", "rip"}},
    {"1f47b", "ghost", {"spooky", "boo", "halloween"}},
    {"1f440", "eyes", {"looking", "watching", "sus"}},
    {"1f44d", "thumbs up", {"yes", "good", "ok", "like"}},
    {"1f44e", "thumbs down", {"no", "bad", "dislike"}},
    {"1f44f", "clap", {"applause", "well done", "bravo"}},
    {"1f64f", "pray", {"please", "thanks", "hope"}},
    {"1f4aa", "flex", {"strong", "muscle", "gym"}},
    {"1f91d", "handshake", {"deal", "agree", "team"}},
    {"270c_fe0f", "peace", {"victory", "peace", "two"}},
    {"1f525", "fire", {"hot", "lit", "flame", "burn"}},
    {"2728", "sparkles", {"shiny", "magic", "clean"}},
    {"1f389", "party popper", {"celebrate", "congrats", "party"}},
    {"1f38a", "confetti", {"celebrate", "congrats"}},
    {"2764_fe0f", "red heart", {"love", "heart"}},
    {"1f494", "broken heart", {"sad", "heartbreak"}},
    {"1f4af", "hundred", {"100", "perfect", "score"}},
    {"26a1", "lightning", {"fast", "power", "energy"}},
    {"1f4a5", "boom", {"explode", "impact", "bang"}},
    {"1f31f", "glowing star", {"star", "shine", "good"}},
    {"1f680", "rocket", {"launch", "ship", "fast"}},
    {"23f0", "alarm clock", {"time", "late", "wake"}},
    {"2705", "check", {"done", "tick", "complete"}},
    {"274c", "cross", {"no", "wrong", "fail"}},
    {"1f31b", "moon face", {"night", "moon", "sleep"}},
    {"1f31e", "sun", {"sunny", "morning", "bright"}},
    {"1f43e", "paw prints", {"paws", "animal", "tracks"}},
    {"1f407", "rabbit", {"bunny", "rabbit", "hop"}},
    {"1f431", "cat face", {"cat", "kitty", "meow"}},
    {"1f415", "dog", {"dog", "puppy", "woof"}},
    {"1f43b", "bear", {"bear", "cute"}},
    {"1f984", "unicorn", {"magic", "unicorn"}},
    {"1f98a", "fox", {"fox", "clever"}},
    {"1f429", "poodle", {"dog", "fluffy"}},
    {"2615", "coffee", {"tea", "drink", "break"}},
    {"1f355", "pizza", {"food", "hungry", "pizza"}},
    {"1f382", "cake", {"birthday", "cake", "party"}},
};

QList<Sticker> makeCatalogue()
{
    QList<Sticker> out;
    for (const Entry& e : kEntries) {
        Sticker s;
        s.code = QString::fromLatin1(e.code);
        // The id follows from the code, so "2728" becomes "noto-2728". Two rows with the same code
        // would share an id, as nothing here checks for duplicates.
        s.id = QStringLiteral("noto-") + s.code;
        s.label = QString::fromUtf8(e.name);
        for (const char* word : e.keywords)
            s.keywords.append(QString::fromUtf8(word));
        out.append(s);
    }
    return out;
}

} // namespace

// The code goes in unchanged, underscore included: "270c_fe0f" gives
// "/s/e/notoemoji/latest/270c_fe0f/512.webp". A change to a code in the table therefore changes
// the path requested.
QString Sticker::imagePath() const { return QStringLiteral("/s/e/notoemoji/latest/") + code + QStringLiteral("/512.webp"); }

QUrl Sticker::imageUrl() const
{
    // The host is read on each call, so a sticker made earlier follows a later change of host.
    return net::usableAddress(net::OnlineAddresses::current().stickerHost, imagePath()).value_or(QUrl());
}

bool Sticker::matches(const QString& query) const
{
    // The whole query is one substring, not a set of words: " LOL " becomes "lol" and finds
    // "crying laughing", while "cake party" finds nothing although the cake has both words.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty() || label.toLower().contains(q))
        return true;
    for (const QString& word : keywords) {
        // Unlike the label, keywords are compared as stored, so they must be lower case in the
        // table or the lower-cased query can't find them.
        if (word.contains(q))
            return true;
    }
    return false;
}

const QList<Sticker>& NotoAnimatedEmoji::all()
{
    // Built on first use; C++ makes this initialisation run once even if several threads arrive
    // together. The returned reference stays valid until static objects are destroyed at exit.
    static const QList<Sticker> catalogue = makeCatalogue();
    return catalogue;
}

QList<Sticker> NotoAnimatedEmoji::search(const QString& query)
{
    QList<Sticker> out;
    // A blank query matches each sticker and so returns the full catalogue. The result holds
    // copies, which callers may change without touching the shared list.
    for (const Sticker& s : all()) {
        if (s.matches(query))
            out.append(s);
    }
    return out;
}

} // namespace tavrin::models
