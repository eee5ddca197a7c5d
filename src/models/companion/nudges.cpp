/*
 * Decides from plain values whether a reminder is due, and which kind, and gives its wording. A
 * round starts with decide(), which reads the stored NudgeMemory; after() then turns the decision
 * into the memory to store, and lines() gives the texts. usualHour() can supply the hour that
 * decide() tests. Nothing here reads a clock or keeps state, so the spacing and the limit hold
 * only if the caller stores what after() returns and passes it to the next decide().
 */
#include "models/companion/nudges.h"

#include "models/companion/record_json.h"
#include "models/tasks/task_name_table.h"

#include <array>
#include <limits>

namespace tavrin::models {

using json::Json;

namespace {
const detail::NameTable<NudgeKind, 4> kKinds{"NudgeKind", {"nothing", "itsYourTime", "beenAWhile", "givingUp"}};
}

QString toName(NudgeKind kind) { return kKinds.name(kind); }

// ---- NudgeMemory ----

NudgeMemory NudgeMemory::sent(const DateTime& now) const
{
    NudgeMemory m = *this;
    m.last = now;
    // Stops at the largest value, because overflow of a signed integer is undefined.
    if (m.count < std::numeric_limits<qint64>::max())
        ++m.count;
    return m;
}

NudgeMemory NudgeMemory::stopped(const DateTime& now) const
{
    NudgeMemory m = *this;
    m.last = now;
    m.gaveUp = true;
    return m;
}

NudgeMemory NudgeMemory::fromJson(const Json& value)
{
    NudgeMemory m;
    if (!value.is_object())
        return m;
    if (const std::optional<QString> last = json::stringAt(value, "l"))
        m.last = DateTime::tryParse(*last);
    // A negative count would allow more nudges than the rules give.
    m.count = std::max<qint64>(0, json::intAt(value, "i").value_or(0));
    // Comparing with a filled optional makes a missing or non-boolean "g" read as false.
    m.gaveUp = json::boolAt(value, "g") == std::optional<bool>(true);
    return m;
}

Json NudgeMemory::toJson() const
{
    Json out = Json::object();
    if (last)
        out["l"] = json::fromQString(last->toLocal().toIso8601());
    if (count != 0)
        out["i"] = count;
    if (gaveUp)
        out["g"] = true;
    return out;
}

NudgeMemory NudgeMemory::decode(const std::optional<QString>& text)
{
    const std::optional<Json> value = detail::parseStored(text);
    return value ? fromJson(*value) : NudgeMemory{};
}

QString NudgeMemory::encode() const { return json::writeQ(toJson()); }

// ---- Nudges ----

namespace Nudges {

NudgeKind decide(bool activeTask, bool nothingToday, const std::optional<DateTime>& lastSeen,
                 const NudgeMemory& memory, const DateTime& now, bool muted, std::optional<int> usualHour,
                 qint64 openCount)
{
    // These come first, so that no later rule, not even the farewell, can fire while a task runs
    // or nudges are muted.
    if (nothingToday || openCount <= 0 || activeTask || muted || memory.gaveUp)
        return NudgeKind::nothing;
    // A last nudge in the future counts as recent too.
    if (memory.last && now.difference(*memory.last) < Duration::fromHours(kMinHoursBetween))
        return NudgeKind::nothing;
    // Stands before the remaining rules, so the notice after the third nudge is the farewell,
    // whether or not the user was away. The 20-hour gap above applies to it too.
    if (memory.count >= kMaxNudges)
        return NudgeKind::givingUp;
    if (lastSeen && now.difference(*lastSeen) >= Duration::fromHours(kAwayHours))
        return NudgeKind::beenAWhile;
    if (!usualHour || *usualHour < 0 || *usualHour > 23)
        return NudgeKind::nothing;
    const DateTime local = now.toLocal();
    const DateTime target = DateTime::local(local.year(), local.month(), local.day(), *usualHour);
    // The window reaches to both sides, ends included: a usual hour of 9 matches from 07:30 to
    // 10:30 local time.
    if (now.difference(target).abs() <= Duration::fromMinutes(kWindowMinutes))
        return NudgeKind::itsYourTime;
    return NudgeKind::nothing;
}

NudgeMemory after(NudgeKind kind, const NudgeMemory& memory, const DateTime& now)
{
    switch (kind) {
    case NudgeKind::nothing:
        // The time of the last nudge must not move here, or mere checks would keep pushing the
        // 20-hour gap forward.
        return memory;
    case NudgeKind::givingUp:
        return memory.stopped(now);
    case NudgeKind::itsYourTime:
    case NudgeKind::beenAWhile:
        break;
    }
    return memory.sent(now);
}

std::pair<QString, QString> lines(NudgeKind kind, const std::optional<QString>& name, qint64 openCount)
{
    const QString trimmed = name ? name->trimmed() : QString();
    const QString who = trimmed.isEmpty() ? QStringLiteral("you") : trimmed;
    const QString amount = openCount == 1 ? QStringLiteral("one thing") : QStringLiteral("a few things");
    switch (kind) {
    case NudgeKind::itsYourTime:
        return {QStringLiteral("this is usually when you get going"),
                amount + QStringLiteral(" is waiting whenever you are. no rush.")};
    case NudgeKind::beenAWhile:
        return {QStringLiteral("the timeline missed you"),
                amount + QStringLiteral(" is still here, exactly where you left it.")};
    case NudgeKind::givingUp:
        return {QStringLiteral("i'll stop nudging"),
                QStringLiteral("these clearly aren't helping, ") + who +
                    QString::fromUtf8(". everything's saved \xE2\x80\x94 come back whenever.")};
    case NudgeKind::nothing:
        break;
    }
    return {QString(), QString()};
}

std::optional<int> usualHour(const QList<DateTime>& times)
{
    if (times.size() < kMinTimesForUsualHour)
        return std::nullopt;
    std::array<qsizetype, 24> counts{};
    for (const DateTime& time : times)
        ++counts[std::size_t(time.hour())];
    int best = 0;
    for (int h = 1; h < 24; ++h) {
        // Strictly greater keeps the earlier hour on a tie: with counts of 2 at hour 9 and 2 at
        // hour 14, best becomes 9 and stays there.
        if (counts[std::size_t(h)] > counts[std::size_t(best)])
            best = h;
    }
    return best;
}

} // namespace Nudges

} // namespace tavrin::models
