/*
 * Checks how companion settings and their nested records are read from stored JSON text and
 * written back. Reading is forgiving: text that is no object gives the defaults, and an unusable
 * value costs its own field or list entry. Writing has a fixed key order and leaves out many keys
 * while they hold their default. API keys and server tokens pass through a protector installed for
 * the whole process, so tests that depend on it set it through a scope object. A fixed current
 * time is handed to the reader to keep the results repeatable.
 */
#include "models/companion/companion_secrets.h"
#include "models/companion/companion_settings.h"
#include "platform/base/errors.h"
#include "support/mirror_protector.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Records that can't be read fall back to values made from the current time, so a fixed one lets
// them be compared for equality.
const DateTime kNow = DateTime::local(2024, 5, 1, 12, 0);

CompanionSettings decoded(const QString& text) { return CompanionSettings::decode(text, kNow); }
CompanionSettings decoded(const char* text) { return decoded(q(text)); }

// Returns the keys in the order of the text, which the tests compare too. That relies on the JSON
// type keeping insertion order; a sorted one would put edge before visible.
QStringList keysOf(const QString& text)
{
    QStringList keys;
    const json::Json value = json::parse(text);
    for (auto it = value.begin(); it != value.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

using test::MirrorProtector;

// Swaps the protector for one block. Installing hands back the one before it, which the destructor
// restores even when a failed assertion leaves the test early. Without that, later tests would run
// with the wrong protector.
class ProtectorScope {
public:
    explicit ProtectorScope(std::shared_ptr<const SecretProtector> p) : m_previous(CompanionSecrets::install(std::move(p))) {}
    ~ProtectorScope() { CompanionSecrets::install(m_previous); }

private:
    std::shared_ptr<const SecretProtector> m_previous;
};

} // namespace

TEST(CompanionSettings, DefaultsAndTheirTenKeys)
{
    for (const char* text : {"", "[]", "not json", "null", "12"})
        EXPECT_EQ(decoded(text), CompanionSettings{}) << text;
    EXPECT_EQ(CompanionSettings::decode(std::nullopt, kNow), CompanionSettings{});
    // These keys are written even when they hold their defaults; the other keys join them as their
    // values change.
    const QString text = CompanionSettings{}.encode();
    EXPECT_EQ(keysOf(text), (QStringList{q("colour"), q("visible"), q("roam2"), q("music"), q("musicVolume"),
                                         q("persona"), q("edge"), q("voice"), q("learned"), q("soundLevel")}));
    // The colour is written as an unsigned number: 4294372564 is 0xFFF6ECD4, which a signed 32-bit
    // integer could not hold.
    EXPECT_TRUE(text.contains(q(R"("colour":4294372564)")));
    EXPECT_TRUE(text.contains(q(R"("learned":{"w":0,"t":0,"r":0})")));
    EXPECT_TRUE(text.contains(q(R"("voice":{"g":0.72,"s":0.68,"c":0.3,"w":0.45,"e":0.7,"x":0.55})")));
    EXPECT_EQ(decoded(text), CompanionSettings{});
}

TEST(CompanionSettings, PositionAndClampedNumbers)
{
    // A position needs both coordinates, so one alone or a null partner gives none.
    EXPECT_EQ(decoded(R"({"x":10})").position, std::nullopt);
    EXPECT_EQ(decoded(R"({"x":10,"y":null})").position, std::nullopt);
    const CompanionSettings placed = decoded(R"({"x":10,"y":20.5})");
    EXPECT_EQ(placed.position, (CompanionPoint{10.0, 20.5}));
    EXPECT_EQ(keysOf(placed.encode()).mid(0, 3), (QStringList{q("colour"), q("x"), q("y")}));

    struct Case {
        const char* text;
        qint64 bunnyChat;
        double writingSize;
        qint64 guideSeen;
    };
    // Each number is cut to a whole one where the field needs it and held to its range: bunnyChat
    // to 0 to 2, writingSize to 11 to 22, guideSeen to 0 to 1048576. Values like 1e300 need the
    // limit before the conversion, since turning such a double into an integer is undefined in
    // C++.
    const Case cases[] = {
        {R"({"bunnyChat":7,"writingSize":30,"guideSeen":5000000})", 2, 22.0, 1048576},
        {R"({"bunnyChat":-3,"writingSize":5,"guideSeen":10.7})", 0, 11.0, 10},
        {R"({"bunnyChat":1.9,"writingSize":1e300,"guideSeen":-1e300})", 1, 22.0, 0},
    };
    for (const Case& c : cases) {
        const CompanionSettings s = decoded(c.text);
        EXPECT_EQ(s.bunnyChat, c.bunnyChat) << c.text;
        EXPECT_EQ(s.writingSize, c.writingSize) << c.text;
        EXPECT_EQ(s.guideSeenVersion, c.guideSeen) << c.text;
    }
    EXPECT_EQ(decoded(R"({"musicVolume":2})").musicVolume, 1.0);
    EXPECT_EQ(decoded(R"({"soundLevel":-1})").soundLevel, 0.0);
    // The size 13 is not written, and a reader that misses the key falls back to the default.
    EXPECT_FALSE(keysOf(decoded(R"({"writingSize":13})").encode()).contains(q("writingSize")));
    EXPECT_EQ(decoded(R"({"updateNoticeBuild":41.9})").updateNoticeBuild, 41);
}

TEST(CompanionSettings, AWrongKindLosesOnlyItsOwnField)
{
    // Each case holds a good routine and episode beside the bad value; those
    // must survive it.
    const char* routine = R"({"n":"focus","s":[{"t":"a"}]})";
    const char* episode = R"({"k":"taskCompleted","s":"x","t":"2024-01-01T00:00:00.000"})";
    // The outer braces are left off so that each case can add its own member behind these two
    // lists.
    const QString good = q(R"("routines":[)") + q(routine) + q(R"(],"episodes":[)") + q(episode) + q("]");
    // Holds just the good lists. A case that equals it shows two things at once: the bad value
    // counted as absent, and the lists beside it were still read.
    const CompanionSettings control = decoded(q("{") + good + q("}"));
    ASSERT_EQ(control.routines.size(), 1);
    ASSERT_EQ(control.episodes.size(), 1);
    // The build number of 1e300 is dropped here, whereas the same size in writingSize is brought
    // down to the upper bound.
    for (const char* bad : {R"("x":"10","y":4)", R"("visible":"yes")", R"("track":5)", R"("musicVolume":"loud")",
                            R"("guideSeen":true)", R"("appFont":3)", R"("bunnyChat":"2")", R"("welcomed":1)",
                            R"("updateNoticeBuild":1e300)", R"("soundLevel":[])", R"("models":[{"n":"m","h":"local","a":"9"}])"}) {
        const QString text = q("{") + good + q(",") + q(bad) + q("}");
        EXPECT_EQ(decoded(text), control) << bad;
    }
    // The neighbours of the bad value keep what they hold.
    const CompanionSettings mixed = decoded(q("{") + good + q(R"(,"visible":"yes","soundLevel":0.2,"welcomed":true})"));
    // This is the default and not a reading of "yes": the loop above found the same text equal to
    // settings without the key.
    EXPECT_TRUE(mixed.visible);
    EXPECT_EQ(mixed.soundLevel, 0.2);
    EXPECT_TRUE(mixed.welcomed);

    // An unreadable entry of a stored list goes alone.
    struct ListCase {
        const char* text;
        qsizetype routines, episodes, models;
    };
    const QString r = q(routine), e = q(episode);
    // The capital letters R and E stand for the good routine and the good episode, and the numbers
    // are the entries that should be left. In the third case the bad episode sits between two good
    // ones, so reading has to go on after it.
    for (const auto& c : {
             ListCase{R"({"routines":[R,{"n":"r","s":{"t":"a"}}],"episodes":[E]})", 1, 1, 0},
             ListCase{R"({"routines":[{"n":"r","s":[{"t":"a","g":"x"}]},R],"episodes":[E]})", 1, 1, 0},
             ListCase{R"({"routines":[R],"episodes":[E,{"k":"taskCompleted","s":"x","t":5},E]})", 1, 2, 0},
             ListCase{R"({"models":[{"n":"m","h":"local","a":"9"},{"n":"n","h":"local"}]})", 0, 0, 1},
         }) {
        // Replacing is case-sensitive, and the routine put in first holds no capital E, so the
        // second replacement can't change it.
        const QString text = q(c.text).replace(q("R"), r).replace(q("E"), e);
        const CompanionSettings s = decoded(text);
        EXPECT_EQ(s.routines.size(), c.routines) << c.text;
        EXPECT_EQ(s.episodes.size(), c.episodes) << c.text;
        EXPECT_EQ(s.models.size(), c.models) << c.text;
    }
    // Routines and episodes may also be kept as the JSON text of their list.
    const QString asText = q(R"({"episodes":)") + json::writeQ(json::fromQString(q("[") + e + q(R"(,{"k":5}])"))) + q("}");
    // The list was wrapped as a JSON string, and its second entry is unreadable. Even in this form
    // the bad entry goes alone.
    EXPECT_EQ(decoded(asText).episodes, control.episodes);
}

TEST(CompanionSettings, TolerantKeysOnlyLoseTheirOwnValue)
{
    const CompanionSettings s = decoded(R"({"colour":"red","parked":"yes","clock12":1,"persona":"Coach",
        "edge":3,"mind":"happy","bond":[],"voice":{"g":2,"s":"x","x":-0.5},"learned":7,"onboard":5,
        "apiKeys":"k","gameHighScores":{"dodge":12.9,"pop":"x","huge":1e300},"music":true})");
    EXPECT_EQ(s.colour, CompanionSettings::kDefaultColour);
    EXPECT_FALSE(s.parked);
    EXPECT_FALSE(s.clock12);
    // Names are matched by exact case, so "Coach" falls back to pal, while "coach" further down is
    // accepted.
    EXPECT_EQ(s.persona, CompanionPersona::pal);
    EXPECT_EQ(s.edge, CompanionEdge::spicy);
    EXPECT_EQ(s.mind, std::nullopt);
    EXPECT_EQ(s.bond, std::nullopt);
    // Within the voice each trait stands for itself: 2 is held to 1, text gives the default of
    // 0.68, and -0.5 is held to 0.
    EXPECT_EQ(s.voice.grandeur, 1.0);
    EXPECT_EQ(s.voice.slang, 0.68);
    EXPECT_EQ(s.voice.chaos, 0.0);
    EXPECT_EQ(s.learned, LearnedUnits{});
    // Scores are read entry by entry: 12.9 is cut to 12, while text and a number beyond the
    // integer range leave no entry.
    EXPECT_EQ(s.gameHighScores, (QMap<QString, qint64>{{q("dodge"), 12}}));
    EXPECT_TRUE(s.music); // the rest is read

    // The number is taken as 32 unsigned bits: 4278190335 is 0xFF0000FF, and -1 becomes all ones.
    EXPECT_EQ(decoded(R"({"colour":4278190335})").colour, 0xFF0000FFu);
    EXPECT_EQ(decoded(R"({"colour":-1})").colour, 0xFFFFFFFFu);
    EXPECT_EQ(decoded(R"({"persona":"coach","edge":"unhinged"})").persona, CompanionPersona::coach);
}

TEST(CompanionSettings, ApiKeysAndTheLegacyKey)
{
    // The older single key is used if it isn't blank and is then kept with its spaces. An entry of
    // the same name in apiKeys wins over it, so old text can't overwrite a newer key.
    EXPECT_TRUE(decoded(R"({"teacherApiKey":"  "})").apiKeys.isEmpty());
    EXPECT_EQ(decoded(R"({"teacherApiKey":" sk-1 "})").apiKeys, (QMap<QString, QString>{{q("Claude"), q(" sk-1 ")}}));
    EXPECT_EQ(decoded(R"({"apiKeys":{"Claude":"sk-new"},"teacherApiKey":"sk-old"})").apiKeys.value(q("Claude")),
              q("sk-new"));
    EXPECT_EQ(decoded(R"({"apiKeys":{"A":5,"B":"kb"}})").apiKeys, (QMap<QString, QString>{{q("B"), q("kb")}}));

    // Without a protector no key is written at all, never in the clear.
    ProtectorScope none(nullptr);
    // Writing asks for the protector that is installed at that moment, so the empty scope has to
    // be in place before this call.
    const QString withoutProtector = decoded(R"({"teacherApiKey":"sk-1"})").encode();
    EXPECT_FALSE(withoutProtector.contains(q("sk-1")));
    EXPECT_FALSE(withoutProtector.contains(q("teacherApiKey")));
}

TEST(CompanionSettings, SecretsAreSealedAndOpenedAgain)
{
    ProtectorScope scope(std::make_shared<MirrorProtector>());
    const CompanionSettings s = decoded(R"({"apiKeys":{"Claude":"sk-abc"},
        "mcpServers":[{"n":"srv","u":"https://x","t":"tok-1"}]})");
    // A key stored in plain form is read as it stands; sealing takes place when the settings are
    // written.
    EXPECT_EQ(s.apiKeys.value(q("Claude")), q("sk-abc"));
    const QString text = s.encode();
    EXPECT_FALSE(text.contains(q("sk-abc")));
    EXPECT_FALSE(text.contains(q("tok-1")));
    // The test protector's output is the mark "sealed:" and the text in reverse, so the expected
    // result can be read off by hand.
    EXPECT_TRUE(text.contains(q(R"("Claude":"sealed:cba-ks")")));
    EXPECT_TRUE(text.contains(q(R"("t":"sealed:1-kot")")));
    EXPECT_EQ(decoded(text), s);

    // Sealed text this machine cannot open stays sealed and is written back as it was.
    ProtectorScope gone(nullptr);
    // The inner scope was declared last and ends first, so it brings back the test protector
    // before the outer scope restores what was there earlier.
    const CompanionSettings locked = decoded(text);
    EXPECT_EQ(locked.apiKeys.value(q("Claude")), q("sealed:cba-ks"));
    // The rule that no key is written without a protector leaves sealed text alone, since it is
    // not in the clear. Dropping it here would lose the key on the first save, and sealing it
    // again later would leave a mark inside a mark.
    EXPECT_EQ(locked.encode(), text);
}

TEST(CompanionSettings, ConditionalKeysAndCopyWith)
{
    // Designated initializers have to follow the order in which the fields are declared, so a new
    // field must go in at its own place. Fields not named here keep the value of the settings
    // being copied.
    const CompanionSettings s = CompanionSettings{}.copyWith({
        .edge = CompanionEdge::gentle,
        .guideSeenVersion = 11,
        .gameHighScores = QMap<QString, qint64>{{q("pop"), 40}},
        .typingSounds = false,
        .writingSize = 15.5,
        .bunnyChat = 9,
        .updateNoticeBuild = 120,
        .clock12 = true,
    });
    EXPECT_EQ(s.bunnyChat, 9); // not clamped in memory
    const QString text = s.encode();
    // The optional keys have fixed places among the constant ones: guideSeen stands before
    // soundLevel, and clock12 comes last.
    EXPECT_EQ(keysOf(text), (QStringList{q("colour"), q("visible"), q("roam2"), q("music"), q("musicVolume"),
                                         q("persona"), q("edge"), q("voice"), q("learned"), q("guideSeen"),
                                         q("gameHighScores"), q("typingSounds"), q("writingSize"), q("bunnyChat"),
                                         q("soundLevel"), q("updateNoticeBuild"), q("clock12")}));
    EXPECT_TRUE(text.contains(q(R"("bunnyChat":9)")));
    EXPECT_TRUE(text.contains(q(R"("typingSounds":false)")));
    const CompanionSettings back = decoded(text);
    // The limit applies on reading, so 9 comes back as 2. Putting 9 in again makes the two equal,
    // which shows that nothing else was lost on the way.
    EXPECT_EQ(back.bunnyChat, 2);
    EXPECT_EQ(back.copyWith({.bunnyChat = 9}), s);

    // Keys written only with their non-default value.
    const CompanionSettings flags = decoded(R"({"tavLinkEnabled":false,"speechSounds":false,"reminderSounds":false,
        "asmrSounds":false,"parked":true,"welcomed":true,"appFont":"serif","writingFont":"mono","appIcon":"gold",
        "track":"east_town","unknownKey":1,"onboard":{"s":"arrivalScene","o":"Sam"}})");
    const QString flagText = flags.encode();
    for (const char* key : {"tavLinkEnabled", "speechSounds", "reminderSounds", "asmrSounds", "parked", "welcomed",
                            "appFont", "writingFont", "appIcon", "track"})
        EXPECT_TRUE(keysOf(flagText).contains(q(key))) << key;
    // Keys the reader doesn't know are not carried along, so they are gone after the next save.
    EXPECT_FALSE(flagText.contains(q("unknownKey")));
    // Still at arrivalScene, so its answers are not written and do not come back.
    EXPECT_FALSE(flagText.contains(q("onboard")));
    EXPECT_EQ(flags.onboarding.o, q("Sam"));
    // The onboarding is reset in the expected value because its key was left out of the text; all
    // other fields must survive.
    CompanionSettings expected = flags;
    expected.onboarding = OnboardingState{};
    EXPECT_EQ(decoded(flagText), expected);
}

TEST(CompanionSettings, FullRecordRoundTrips)
{
    // Fills most of the nested records at once. There is no API key or server token among them, so
    // the result doesn't depend on which protector is installed.
    const CompanionSettings s = decoded(R"({"colour":4281545523,"x":1.5,"y":-2,
        "mind":{"v":0.5,"e":0.25,"at":"2024-04-30T08:00:00.000"},
        "bond":{"met":"2024-01-01T00:00:00.000","seen":"2024-04-30T07:00:00.000","sessions":4,"tasks":9,"chats":2,"away":3600},
        "routines":[{"n":"focus","r":1,"g":2,"s":[{"t":"plan","o":0,"d":10,"g":["x"]},{"t":"work","o":10,"d":50}]}],
        "models":[{"n":"m1","r":"coding","h":"external","p":"prov","off":true,"a":5,"f":3}],
        "mcpServers":[{"n":"srv","u":"https://x","tools":[{"name":"t1"}]}],
        "onboard":{"s":"settled","o":"Sam","b":3},
        "episodes":[{"k":"rankedUp","s":"","d":"level 3","t":"2024-04-29T10:00:00.000Z"}]})");
    ASSERT_TRUE(s.bond);
    EXPECT_EQ(s.bond->sessions, 4);
    EXPECT_EQ(s.routines.value(0).g, 2);
    EXPECT_EQ(s.models.value(0).role, ModelRole::coding);
    EXPECT_FALSE(s.models.value(0).enabled);
    EXPECT_EQ(s.onboarding.o, q("Sam"));
    // The trailing Z makes this a UTC time, and the last check shows that writing keeps it in that
    // form instead of turning it into local time.
    EXPECT_EQ(s.episodes.value(0).time, DateTime::utc(2024, 4, 29, 10));
    EXPECT_EQ(decoded(s.encode()), s);
    EXPECT_TRUE(s.encode().contains(q(R"("t":"2024-04-29T10:00:00.000Z")")));
}

// ---- the nested state records ----

TEST(CompanionState, OnboardingAndCounters)
{
    const OnboardingState o = OnboardingState::fromJson(json::parse(R"({"s":"settled","o":"Ana","a":30.0,"b":3})"));
    EXPECT_EQ(o.step, OnboardingStep::settled);
    EXPECT_EQ(o.o, q("Ana"));
    // The number given for a leaves it empty, and an empty field is left out of the written text
    // below.
    EXPECT_EQ(o.a, std::nullopt);
    EXPECT_EQ(o.b, 3);
    EXPECT_EQ(json::writeQ(o.toJson()), q(R"({"s":"settled","o":"Ana","b":3})"));
    // The step name is matched by exact case, and an unknown one starts again at arrivalScene.
    EXPECT_EQ(OnboardingState::fromJson(json::parse(R"({"s":"Settled"})")).step, OnboardingStep::arrivalScene);
    EXPECT_EQ(OnboardingState::fromJson(json::parse("[]")), OnboardingState{});

    EXPECT_EQ(json::writeQ(LearnedUnits{}.toJson()), q(R"({"w":0,"t":0,"r":0})"));
    // Each counter falls back on its own: 5.9 is cut to 5, while text and 1e300 give 0. A negative
    // count is kept as it is.
    const LearnedUnits u = LearnedUnits::fromJson(json::parse(R"({"w":5.9,"t":"3","r":-2,"k":1e300})"));
    EXPECT_EQ(u, (LearnedUnits{5, 0, -2, 0}));
}

TEST(CompanionState, BondAndMindNeverFail)
{
    const DateTime future = kNow + Duration::fromDays(3);
    const CompanionBond ahead =
        CompanionBond::fromJson(json::parse(q(R"({"met":")") + future.toIso8601() + q(R"("})")), kNow);
    // A first meeting in the future is pulled back to the current time, but a missing seen takes
    // the date as it was read, before that limit.
    EXPECT_EQ(ahead.met, kNow);
    EXPECT_EQ(ahead.seen, future);

    const CompanionBond bond = CompanionBond::fromJson(
        json::parse(R"({"met":"2024-01-01T00:00:00.000","sessions":0,"tasks":-4,"away":90.7})"), kNow);
    // The counts have lower bounds, 1 for sessions and 0 for tasks. The time away is in whole
    // seconds, so 90.7 becomes 90, and a missing seen takes the value of met.
    EXPECT_EQ(bond.sessions, 1);
    EXPECT_EQ(bond.tasks, 0);
    EXPECT_EQ(bond.away, Duration::fromSeconds(90));
    EXPECT_EQ(bond.seen, DateTime::local(2024, 1, 1));
    EXPECT_EQ(json::writeQ(bond.toJson()),
              q(R"({"met":"2024-01-01T00:00:00.000","seen":"2024-01-01T00:00:00.000","sessions":1,"tasks":0,)"
                R"("chats":0,"away":90})"));

    // Unlike the settings around it, a bond is taken whole or not at all: one value of the wrong
    // kind or beyond range replaces the entire record with a fresh one, even if the date was good.
    for (const char* bad : {R"({"met":"2024-01-01","sessions":"2"})", R"({"met":5})", R"({"met":"soon"})",
                            R"({"met":"2024-01-01","away":1e300})"})
        EXPECT_EQ(CompanionBond::fromJson(json::parse(bad), kNow), CompanionBond::fresh(kNow)) << bad;

    EXPECT_EQ(CompanionMind::fromJson(json::parse(R"({"at":"never","v":1})"), kNow), CompanionMind::fresh(kNow));
    // A number outside the range is held to it, so -4 becomes -1, and a missing e becomes 0.5.
    // Text in place of a number discards the whole mind instead, as the last check shows.
    const CompanionMind low = CompanionMind::fromJson(json::parse(R"({"at":"2024-01-01","v":-4})"), kNow);
    EXPECT_EQ(low.v, -1.0);
    EXPECT_EQ(low.e, 0.5);
    EXPECT_EQ(CompanionMind::fromJson(json::parse(R"({"at":"2024-01-01","e":"x"})"), kNow), CompanionMind::fresh(kNow));
}

TEST(CompanionState, ModelRegistry)
{
    const QList<RegisteredModel> models = ModelRegistry::decodeAll(json::parse(R"([
        {"n":" ","h":"local"},
        {"n":"a","h":"cloud"},
        {"n":"b","h":"local","r":null},
        {"n":"c","h":"local","r":"poet"},
        {"n":"d","h":"local","a":5,"f":9,"off":"true"},
        {"n":"e","h":"external","a":1e300}
    ])"));
    // Four entries are dropped: a blank name, an unknown h, and a role that is null or unknown. A
    // role that is absent is fine, as in the two that remain.
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0].name, q("d"));
    EXPECT_EQ(models[0].a, 5);
    // f can't exceed a, so 9 comes down to 5.
    EXPECT_EQ(models[0].f, 5);
    // Only a real boolean switches a model off; the text "true" has no effect.
    EXPECT_TRUE(models[0].enabled);
    // An oversized count is held to 1073741824, which is 2^30, and the entry stays.
    EXPECT_EQ(models[1].a, RegisteredModel::kMaxCount);
    EXPECT_EQ(json::writeQ(ModelRegistry::encodeAll(models)),
              q(R"([{"n":"d","h":"local","a":5,"f":5},{"n":"e","h":"external","a":1073741824}])"));
    EXPECT_THROW(RegisteredModel::fromJson(json::parse(R"({"n":"x","h":"local","f":"1"})")), FormatError);
    EXPECT_TRUE(ModelRegistry::decodeAll(json::parse("{}")).isEmpty());
}

TEST(McpConnections, CodecRules)
{
    const QList<McpServerConnection> servers = McpConnections::decodeAll(json::parse(R"([
        {"n":"  ","u":"https://a"},
        {"n":"s1","u":"https://b","t":7},
        {"n":"s2","u":"https://c","t":"","tools":[{"name":"t","description":3},{"name":" "},
            {"name":"u","inputSchema":{"type":"object","properties":{"q":{"type":"string"}}}}]}
    ])"));
    ASSERT_EQ(servers.size(), 2);
    // A token of the wrong kind is lost without costing the server, whereas a blank name drops the
    // whole entry.
    EXPECT_EQ(servers[0].token, std::nullopt);
    // An empty token is kept as a value and is not the same as none.
    EXPECT_EQ(servers[1].token, QString());
    EXPECT_EQ(json::writeQ(McpConnections::encodeAll({servers[0]})), q(R"([{"n":"s1","u":"https://b","tools":[]}])"));
    ASSERT_EQ(servers[1].tools.size(), 2);
    // A description that is no text becomes empty, and a missing schema is filled in as an object
    // without properties, so the written tool has all three keys. The tool with the blank name was
    // dropped.
    EXPECT_EQ(json::writeQ(servers[1].tools[0].toJson()),
              q(R"({"name":"t","description":"","inputSchema":{"type":"object","properties":{}}})"));
    // For this to hold, the empty token has to be written as well, since an optional with empty
    // text doesn't equal one without a value.
    EXPECT_EQ(McpConnections::decodeAll(McpConnections::encodeAll(servers)), servers);
    EXPECT_TRUE(McpConnections::decodeAll(json::parse(R"({"n":"s"})")).isEmpty());
}
