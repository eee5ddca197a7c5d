/*
 * Covers the records exchanged with the online side: the stored account, form and API deliveries,
 * the list of adopted delivery ids, and the split of personal rows from shared ones. Accounts and
 * adopted ids go through encode and decode, and damaged text yields no account or an empty list
 * instead of an exception. The helpers at the top build rows, lanes and numbered ids with just the
 * fields these checks read.
 */
#include "models/online/online_records.h"

#include "data/tables.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument lookup, so it must stand in the global namespace beside
// QString. It makes failures print readable text.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tavrin;
using namespace tavrin::models;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

data::TaskBlock onLane(const char* id, const char* lane)
{
    data::TaskBlock b;
    b.id = q(id);
    b.trackId = q(lane);
    return b;
}

data::Track lane(const char* id, std::optional<QString> cospace = std::nullopt)
{
    data::Track t;
    t.id = q(id);
    t.cospaceId = std::move(cospace);
    return t;
}

QStringList numbered(const char* prefix, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(q(prefix) + QString::number(i));
    return out;
}

} // namespace

TEST(Account, StoredFormUsesShortKeysAndReadsBack)
{
    const Account full{q("u-1"), q("ann@example.org"), q("Ann"), q("ann")};
    EXPECT_EQ(Account::encode(full), q(R"({"i":"u-1","e":"ann@example.org","n":"Ann","u":"ann"})"));
    EXPECT_EQ(Account::decode(Account::encode(full)), full);

    const Account bare{q("u-2"), q("bo@example.org"), std::nullopt, std::nullopt};
    // Optional fields without a value leave their key out instead of writing null.
    EXPECT_EQ(Account::encode(bare), q(R"({"i":"u-2","e":"bo@example.org"})"));
    EXPECT_EQ(Account::decode(Account::encode(bare)), bare);

    EXPECT_EQ(Account::encode(std::nullopt), std::nullopt);
}

TEST(Account, DecodeNeverThrowsAndNeedsAnIdAndAnEmail)
{
    for (const char* text : {"", "  ", "not json", "[]", "null", R"({"e":"x@y"})", R"({"i":"","e":"x@y"})",
                             R"({"i":7})", R"({"i":"u"})", R"({"i":"u","e":""})", R"({"i":"u","e":3})"})
        EXPECT_EQ(Account::decode(q(text)), std::nullopt) << text;
    EXPECT_EQ(Account::decode(std::nullopt), std::nullopt);

    // A wrong type in an optional field costs that field, not the account. The unknown key "z" is
    // ignored, and encoding again doesn't bring it back.
    const std::optional<Account> odd = Account::decode(q(R"({"i":"u","e":"x@y","n":false,"u":null,"z":1})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->email, q("x@y"));
    EXPECT_EQ(odd->displayName, std::nullopt);
    EXPECT_EQ(odd->username, std::nullopt);
    EXPECT_EQ(Account::decode(q(R"({"i":"u","e":"x@y","n":5})"))->displayName, std::nullopt);
    EXPECT_EQ(Account::encode(odd), q(R"({"i":"u","e":"x@y"})"));
}

TEST(Account, LabelPrefersANonBlankDisplayName)
{
    const Account a{q("u"), q("ann@example.org"), q("  Ann Lee "), std::nullopt};
    EXPECT_EQ(a.label(), q("Ann Lee"));
    // A blank name is stored as given, and label() then falls back to the e-mail. Calling
    // copyWith() without a name keeps the old one.
    EXPECT_EQ(a.copyWith(q("   ")).label(), q("ann@example.org"));
    EXPECT_EQ(a.copyWith().label(), q("Ann Lee"));
    EXPECT_EQ(a.copyWith(q("B")).email, a.email);
    EXPECT_EQ(a.copyWith(q("B")).displayName, q("B"));
}

TEST(FormResponse, PropertiesDropBlankAnswersAndTheName)
{
    FormResponse r;
    r.title = q("Ann");
    r.values = {{q("Name"), q(" Ann ")}, {q("Email"), q("ann@example.org")}, {q("Notes"), q("   ")},
                {q("Size"), q("")},      {q("Team"), q("Annex")}};
    // The Name answer is left out although it isn't blank; the remaining answers keep their order.
    const QList<FormAnswer> expected{{q("Email"), q("ann@example.org")}, {q("Team"), q("Annex")}};
    EXPECT_EQ(r.properties(), expected);
}

TEST(InboxDelivery, KindsAreTold)
{
    const InboxDelivery form{q("d1"), FormResponse{q("Signup"), q("t"), q("Ann"), {}}};
    // A delivery holds one of the two contents, so the accessor for the other returns a null
    // pointer and callers must test before use.
    const InboxDelivery api{q("d2"), ApiTask{q("Buy milk"), {}, std::nullopt, 30, {q("home")}, q("CLI")}};
    ASSERT_TRUE(form.formResponse());
    EXPECT_EQ(form.apiTask(), nullptr);
    ASSERT_TRUE(api.apiTask());
    EXPECT_EQ(api.apiTask()->minutes, 30);
    EXPECT_EQ(api.formResponse(), nullptr);
}

TEST(InboxDeliveries, AdoptedIdsAppendNewOnesAndKeepTheLast500)
{
    // "a" is already stored and the second "b" repeats a new id, so one "b" is added.
    EXPECT_EQ(InboxDeliveries::encodeAdopted({q("a")}, {q("b"), q("a"), q("b")}), q(R"(["a","b"])"));
    EXPECT_EQ(InboxDeliveries::encodeAdopted({}, {}), q("[]"));

    // 499 stored ids plus three new ones make 502, as "s5" is known already. The limit of 500 then
    // drops s0 and s1 from the front.
    const QStringList stored = numbered("s", 499);
    const QStringList kept =
        InboxDeliveries::decodeAdopted(InboxDeliveries::encodeAdopted(stored, {q("n0"), q("s5"), q("n1"), q("n2")}));
    ASSERT_EQ(kept.size(), 500);
    EXPECT_EQ(kept.first(), q("s2")); // the oldest two stored ids are gone
    EXPECT_EQ(kept.last(), q("n2"));
    EXPECT_EQ(kept.count(q("s5")), 1);
}

TEST(InboxDeliveries, DecodeKeepsTextEntriesOnly)
{
    EXPECT_EQ(InboxDeliveries::decodeAdopted(q(R"(["a",1,null,"b",{"c":1}])")), (QStringList{q("a"), q("b")}));
    for (const char* text : {"", "nope", R"({"a":1})", "\"a\""})
        EXPECT_TRUE(InboxDeliveries::decodeAdopted(q(text)).isEmpty()) << text;
    EXPECT_TRUE(InboxDeliveries::decodeAdopted(std::nullopt).isEmpty());
}

TEST(ClanTimelines, PersonalDropsRowsOnSharedLanesOnly)
{
    const QList<data::TaskBlock> rows{onLane("1", "mine"), onLane("2", "clan"), onLane("3", "blank"),
                                      onLane("4", "gone")};

    // A lane is shared when its cospace id has visible text, so the lane with the id of two spaces
    // still counts as personal.
    const QList<data::TaskBlock> personal =
        ClanTimelines::personal(rows, {lane("mine"), lane("clan", q("space-1")), lane("blank", q("  "))});
    ASSERT_EQ(personal.size(), 3);
    EXPECT_EQ(personal[0].id, q("1"));
    EXPECT_EQ(personal[1].id, q("3"));
    EXPECT_EQ(personal[2].id, q("4")); // a row on an unknown lane is the user's own

    EXPECT_EQ(ClanTimelines::personal(rows, {lane("mine"), lane("blank", q(""))}), rows);
}
