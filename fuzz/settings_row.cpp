// The JSON texts of the settings row that start-up and the settings read:
// the companion's settings, the dashboard's layout and usage, quiet hours,
// nudges, rewards, quotes, show-up days, the account, the adopted inbox ids
// and the cloud backup's bookkeeping. Each input is given to every reader:
// none throws, what each gives keeps its ranges, and its written form is
// stable: it reads back to what writes the same text. (Several writers leave
// out by rule some of what was read, so the first write may lose it.)
#include "fuzz_support.h"

#include "models/companion/companion_secrets.h"
#include "models/companion/companion_settings.h"
#include "models/companion/nudges.h"
#include "models/dashboard/hero_layout.h"
#include "models/dashboard/hero_usage.h"
#include "models/dashboard/quotes.h"
#include "models/habits/rewards.h"
#include "models/habits/show_up_days.h"
#include "models/online/online_records.h"
#include "models/time/quiet_hours.h"
#include "state/online/cloud_sync.h"
#include "support/mirror_protector.h"

using namespace tavrin;
using namespace tavrin::models;

namespace {

const DateTime& now()
{
    static const DateTime at = DateTime::local(2025, 3, 10, 8, 30);
    return at;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::fixZone();
    // Sealed secrets open again on reading.
    CompanionSecrets::install(std::make_shared<test::MirrorProtector>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    // What a reader gives, written, reads back to what writes the same text.
    const auto stable = [&input](const char* what, const QString& written, const QString& again) {
        fuzz::check(again == written, what, input + QStringLiteral(" wrote ") + written);
    };

    const QString companion = CompanionSettings::decode(input, now()).encode();
    stable("companion settings", companion, CompanionSettings::decode(companion, now()).encode());

    const QString layout = HeroLayout::resolve(input).encode();
    stable("dashboard layout", layout, HeroLayout::resolve(layout).encode());
    const HeroUsage usage = HeroUsage::decode(input);
    for (const auto& [tile, count] : usage.counts)
        fuzz::check(count > 0, "a tile used no times", input);
    stable("dashboard usage", usage.encode(), HeroUsage::decode(usage.encode()).encode());

    const QuietHours quiet = QuietHours::decode(input);
    fuzz::check(quiet.from >= 0 && quiet.from <= QuietHours::kLastMinute && quiet.to >= 0 &&
                    quiet.to <= QuietHours::kLastMinute,
                "quiet hours", input);
    (void)quiet.covers(now());
    stable("quiet hours", quiet.encode(), QuietHours::decode(quiet.encode()).encode());
    const NudgeMemory nudges = NudgeMemory::decode(input);
    fuzz::check(nudges.count >= 0, "negative nudge count", input);
    stable("nudges", nudges.encode(), NudgeMemory::decode(nudges.encode()).encode());

    const QList<Reward> rewards = Reward::decode(input);
    for (const Reward& r : rewards)
        fuzz::check(!r.id.isEmpty() && !r.name.isEmpty() && r.name == r.name.trimmed() && r.cost > 0, "reward", input);
    stable("rewards", Reward::encode(rewards), Reward::encode(Reward::decode(Reward::encode(rewards))));
    const QString quotes = encodeQuotes(decodeQuotes(input));
    stable("quotes", quotes, encodeQuotes(decodeQuotes(quotes)));
    const QList<DateTime> days = decodeShowUpDays(input);
    for (const DateTime& d : days)
        fuzz::check(d == d.dateOnly() && !d.isUtc(), "a show-up day not at local midnight", input);
    stable("show-up days", encodeShowUpDays(days), encodeShowUpDays(decodeShowUpDays(encodeShowUpDays(days))));

    const std::optional<Account> account = Account::decode(input);
    fuzz::check(!account || (!account->id.isEmpty() && !account->email.isEmpty()), "account", input);
    fuzz::check(Account::decode(Account::encode(account)) == account, "account read back", input);
    const QStringList adopted = InboxDeliveries::decodeAdopted(input);
    const QString ids = InboxDeliveries::encodeAdopted(adopted, {});
    stable("adopted ids", ids, InboxDeliveries::encodeAdopted(InboxDeliveries::decodeAdopted(ids), {}));

    const QString sync = state::CloudSyncState::decode(input).encode();
    stable("cloud backup state", sync, state::CloudSyncState::decode(sync).encode());
    return 0;
}
