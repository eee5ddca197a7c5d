// The sticker catalogue: its search over names and words in catalogue
// order, and each sticker's id and picture path.
#include "models/board/noto_animated_emoji.h"
#include "platform/net/online_addresses.h"

#include <gtest/gtest.h>

namespace tavrin::models {
namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Keeps the order of the stickers, so comparing the result with a list checks the search order as
// well as what was found.
QStringList labels(const QList<Sticker>& stickers)
{
    QStringList out;
    for (const Sticker& sticker : stickers)
        out.append(sticker.label);
    return out;
}

TEST(NotoAnimatedEmoji, SearchesNamesAndWordsInCatalogueOrder)
{
    // " Cat " covers outer blanks and case together, and "zzz" and "well done" hit through words
    // that are not in the label.
    struct Case {
        const char* query;
        QStringList found;
    } cases[] = {
        {"sad", {s("sobbing"), s("crying"), s("broken heart")}},
        // "spooky", "looking", the word ok, and "broken".
        {"ok", {s("ghost"), s("eyes"), s("thumbs up"), s("broken heart")}},
        {" Cat ", {s("cat face")}},
        {"celebrate", {s("party face"), s("party popper"), s("confetti")}},
        {"dog", {s("dog"), s("poodle")}},
        {"LOL", {s("crying laughing")}},
        {"laugh", {s("crying laughing"), s("rolling laughing")}},
        {"zzz", {s("sleeping")}},
        {"well done", {s("clap")}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labels(NotoAnimatedEmoji::search(s(c.query))), c.found) << c.query;
}

TEST(NotoAnimatedEmoji, ABlankQueryFindsTheWholeCatalogue)
{
    // Asserted before the searches, so that two empty catalogues cannot pass as equal.
    ASSERT_EQ(NotoAnimatedEmoji::all().size(), 65);
    EXPECT_EQ(NotoAnimatedEmoji::search(s("")), NotoAnimatedEmoji::all());
    EXPECT_EQ(NotoAnimatedEmoji::search(s("   ")), NotoAnimatedEmoji::all());
    // A set drops repeats, so 65 ids for 65 stickers means that no two share one.
    QSet<QString> ids;
    for (const Sticker& sticker : NotoAnimatedEmoji::all())
        ids.insert(sticker.id);
    EXPECT_EQ(ids.size(), 65);
}

TEST(NotoAnimatedEmoji, PicturesLieOnTheInstalledHostOnly)
{
    // value(0) gives a default sticker when nothing is found, so a miss fails the checks below
    // instead of reading out of range.
    const Sticker peace = NotoAnimatedEmoji::search(s("victory")).value(0);
    EXPECT_EQ(peace.id, s("noto-270c_fe0f"));
    EXPECT_EQ(peace.imagePath(), s("/s/e/notoemoji/latest/270c_fe0f/512.webp"));

    // The installed addresses are shared state. The loop uses EXPECT, which carries on after a
    // failure, so the saved ones are put back at the end.
    const net::OnlineAddresses saved = net::OnlineAddresses::current();
    net::OnlineAddresses addresses = saved;
    struct Case {
        const char* host;
        const char* url; // "" for none
    } cases[] = {
        {"", ""},
        {"https://stickers.example/", "https://stickers.example/s/e/notoemoji/latest/270c_fe0f/512.webp"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123/s/e/notoemoji/latest/270c_fe0f/512.webp"},
        {"http://stickers.example", ""},
    };
    for (const Case& c : cases) {
        addresses.stickerHost = s(c.host);
        net::OnlineAddresses::install(addresses);
        EXPECT_EQ(peace.imageUrl().toString(), s(c.url)) << c.host;
    }
    net::OnlineAddresses::install(saved);
}

} // namespace
} // namespace tavrin::models
