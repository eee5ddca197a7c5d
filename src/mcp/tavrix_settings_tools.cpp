/*
 * Lets a client read and change the application's settings through text-replying coroutine
 * handlers over one shared TaskRepository. One handler prints all the settings it covers from the
 * single statistics row, and the others each write one setting, or one group of related values,
 * through the repository. Arguments are checked before the write; invalid ones throw
 * RpcInvalidParams, except that a volume out of range is pulled to the nearest limit. For the
 * ambient sound and the second clock, leaving the argument out is itself a command and clears the
 * setting. The builder at the end registers the handlers with their schemas.
 */
#include "mcp/tavrix_settings_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/tasks/task_records.h"
#include "state/repository/task_repository_settings.h"

#include <QStringList>

#include <algorithm>

namespace tavrin::mcp {

namespace {

using Repo = std::shared_ptr<state::TaskRepository>;
using models::ClearAttachmentsPolicy;

// The one list of policies behind the name check, the error text and the schema, so an addition
// here reaches all three. It is returned by reference to a static, which setClearAttachmentsPolicy
// depends on when it takes begin and end from separate calls.
const QList<ClearAttachmentsPolicy>& allPolicies()
{
    static const QList<ClearAttachmentsPolicy> all = {ClearAttachmentsPolicy::never, ClearAttachmentsPolicy::after24h,
                                                      ClearAttachmentsPolicy::weekly};
    return all;
}

QStringList policyNames()
{
    QStringList out;
    for (ClearAttachmentsPolicy p : allPolicies())
        out.append(models::toName(p));
    return out;
}

// Collected from the enum's own list, so the schema and the error message of set_ambient_sound
// follow when a sound is added to it.
QStringList soundNames()
{
    QStringList out;
    for (models::AmbientSound s : models::AmbientSoundX::all())
        out.append(models::toName(s));
    return out;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

Task<QString> getSettings(Repo repo, Json)
{
    // A missing row reads as the column defaults.
    const data::AppStat s = (co_await repo->database()->getAppStats()).value_or(data::AppStat{});
    QStringList out;
    out.append(QStringLiteral("Notifications: ") + onOff(s.notificationsEnabled) + QLatin1Char('.'));
    out.append(QStringLiteral("Clear attachments: ") + s.clearAttachmentsPolicy + QLatin1Char('.'));
    // Zero is a special value meaning no limit, so it is put into words; printed as "0 days" it
    // would suggest the opposite.
    out.append(QStringLiteral("Retention: ") +
               (s.retentionDays == 0 ? QStringLiteral("keep everything")
                                     : QString::number(s.retentionDays) + QStringLiteral(" days")) +
               QLatin1Char('.'));
    out.append(QStringLiteral("Streak grace: ") + onOff(s.streakGraceEnabled) + QLatin1Char('.'));
    // The two lengths are shown only while cycling is on: 25 and 5 read as "on (25/5 min)". When
    // it is off they are left out even though the row still holds them.
    out.append(QStringLiteral("Pomodoro: ") +
               (s.pomodoroEnabled ? QStringLiteral("on (%1/%2 min)").arg(s.pomodoroWorkMinutes).arg(s.pomodoroBreakMinutes)
                                  : QStringLiteral("off")) +
               QLatin1Char('.'));
    // Prints the stored id, which is the form set_ambient_sound accepts, and not the display label
    // that setAmbientSound uses in its reply.
    out.append(QStringLiteral("Ambient sound: ") + s.ambientSoundId.value_or(QStringLiteral("none")) +
               QStringLiteral(" at volume ") + json::formatDouble(s.ambientVolume) + QLatin1Char('.'));
    // The test is whether a value exists, not whether it is nonzero, so an offset of 0 prints "0
    // minutes" and only a missing one prints "not set".
    out.append(QStringLiteral("Second clock offset: ") +
               (s.secondClockOffsetMinutes ? QString::number(*s.secondClockOffsetMinutes) + QStringLiteral(" minutes")
                                           : QStringLiteral("not set")) +
               QLatin1Char('.'));
    co_return out.join(QLatin1Char('\n'));
}

Task<QString> setClearAttachmentsPolicy(Repo repo, Json args)
{
    const QString name = requiredString(args, "policy");
    // The name is matched exactly against the enum's names, and the enum value found is what goes
    // to the repository, so no unchecked text is passed on.
    const auto it = std::find_if(allPolicies().begin(), allPolicies().end(),
                                 [&](ClearAttachmentsPolicy p) { return models::toName(p) == name; });
    if (it == allPolicies().end())
        throw RpcInvalidParams(quoted(QStringLiteral("policy")) + QStringLiteral(" must be one of: ") +
                               policyNames().join(QStringLiteral(", ")));
    co_await repo->setClearAttachmentsPolicy(*it);
    co_return QStringLiteral("Set the attachment-clearing policy to ") + quoted(name) + QLatin1Char('.');
}

Task<QString> setRetentionDays(Repo repo, Json args)
{
    const int days = requiredInt32(args, "days");
    // Only negative values are refused, because 0 is the valid request to keep everything and gets
    // its own reply below.
    if (days < 0)
        throw RpcInvalidParams(quoted(QStringLiteral("days")) + QStringLiteral(" cannot be negative."));
    co_await repo->setRetentionDays(days);
    co_return days == 0 ? QStringLiteral("Now keeping everything forever.")
                        : QStringLiteral("Retention set to %1 days.").arg(days);
}

Task<QString> setNotificationsEnabled(Repo repo, Json args)
{
    const bool on = requiredBool(args, "enabled");
    co_await repo->setNotificationsEnabled(on);
    co_return on ? QStringLiteral("Notifications are on.") : QStringLiteral("Notifications are off.");
}

Task<QString> setPomodoro(Repo repo, Json args)
{
    const bool on = requiredBool(args, "enabled");
    const int work = requiredInt32(args, "workMinutes");
    const int rest = requiredInt32(args, "breakMinutes");
    // The lengths are checked even when enabled is false, since all three values are passed on
    // together. Turning the cycle off therefore still needs two lengths of at least 1.
    if (work < 1 || rest < 1)
        throw RpcInvalidParams(quoted(QStringLiteral("workMinutes")) + QStringLiteral(" and ") +
                               quoted(QStringLiteral("breakMinutes")) + QStringLiteral(" must be at least 1."));
    co_await repo->setPomodoro(on, work, rest);
    co_return on ? QStringLiteral("Pomodoro cycling on: %1/%2 minutes.").arg(work).arg(rest)
                 : QStringLiteral("Pomodoro cycling off.");
}

Task<QString> setAmbientSound(Repo repo, Json args)
{
    const auto name = optionalString(args, "sound");
    std::optional<models::AmbientSound> sound;
    // Keeps two cases apart: no name leaves sound empty and turns it off, while a name that fromId
    // does not know is an error. Without the check, a misspelt sound would silently switch the
    // sound off.
    if (name) {
        sound = models::AmbientSoundX::fromId(name);
        if (!sound)
            throw RpcInvalidParams(quoted(QStringLiteral("sound")) + QStringLiteral(" must be one of: ") +
                                   soundNames().join(QStringLiteral(", ")));
    }
    co_await repo->setAmbientSound(sound);
    co_return sound ? QStringLiteral("Ambient sound set to ") + models::AmbientSoundX::label(*sound) + QLatin1Char('.')
                    : QStringLiteral("Ambient sound off.");
}

Task<QString> setAmbientVolume(Repo repo, Json args)
{
    // Out-of-range volumes are adjusted, not refused: 1.7 becomes 1 and -0.2 becomes 0. The reply
    // prints the adjusted value, so the caller can see what was stored.
    const double volume = std::clamp(requiredDouble(args, "volume"), 0.0, 1.0);
    co_await repo->setAmbientVolume(volume);
    co_return QStringLiteral("Ambient volume set to ") + json::formatDouble(volume) + QLatin1Char('.');
}

Task<QString> setStreakGraceEnabled(Repo repo, Json args)
{
    const bool on = requiredBool(args, "enabled");
    co_await repo->setStreakGraceEnabled(on);
    co_return on ? QStringLiteral("Streak grace is on.") : QStringLiteral("Streak grace is off.");
}

Task<QString> setSecondClockOffset(Repo repo, Json args)
{
    // An absent value clears the second clock, whereas 0 is a real offset and is stored. The reply
    // below makes the same distinction by testing for presence.
    const auto minutes = optionalInt(args, "minutes");
    co_await repo->setSecondClockOffset(minutes);
    co_return minutes ? QStringLiteral("Second clock offset set to %1 minutes.").arg(*minutes)
                      : QStringLiteral("Cleared the second clock.");
}

} // namespace

// Schemas built from policyNames and soundNames are filled in when this runs, so they offer the
// same names the handlers check against.
std::vector<McpTool> buildTavrixSettingsTools(std::shared_ptr<state::TaskRepository> repo)
{
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    // Shared by the two plain on/off tools, whose own descriptions already explain the switch.
    // set_pomodoro builds its own property because it has three fields to tell apart.
    const Json enabled = schemaProperty("boolean");
    std::vector<McpTool> tools;
    tools.push_back(tool("get_settings", "Read the current values of every content-affecting setting.", inputSchema(),
                         &getSettings));
    tools.push_back(tool("set_clear_attachments_policy",
                         "Set when a completed task's attachments and voice notes are automatically stripped off (the "
                         "written text is never touched). \"never\" keeps them forever.",
                         inputSchema({{"policy", schemaEnum(policyNames())}}, {"policy"}), &setClearAttachmentsPolicy));
    tools.push_back(tool("set_retention_days",
                         "Set how long a resolved task keeps its full written content before being reduced to a stub. "
                         "0 keeps everything forever (the default).",
                         inputSchema({{"days", schemaProperty("integer", QStringLiteral("0 to keep everything "
                                                                                        "forever."))}},
                                     {"days"}),
                         &setRetentionDays));
    tools.push_back(tool("set_notifications_enabled", "Turn OS notifications for tasks, markers and occasions on or off.",
                         inputSchema({{"enabled", enabled}}, {"enabled"}), &setNotificationsEnabled));
    // All three fields are required, so a call replaces the whole pomodoro setting and cannot
    // change one length by itself.
    tools.push_back(tool("set_pomodoro", "Set whether a focus session auto-cycles work and break, and the two lengths.",
                         inputSchema({{"enabled", schemaProperty("boolean", QStringLiteral("Whether to auto-cycle."))},
                                      {"workMinutes", schemaProperty("integer", QStringLiteral("Length of a work "
                                                                                               "block."))},
                                      {"breakMinutes", schemaProperty("integer", QStringLiteral("Length of a break "
                                                                                                "block."))}},
                                     {"enabled", "workMinutes", "breakMinutes"}),
                         &setPomodoro));
    // No required list is passed, because a call without sound is the way to turn it off. The
    // schema for set_second_clock_offset leaves it out for the same reason.
    tools.push_back(tool("set_ambient_sound", "Set the ambient sound loop played during a focus session, or clear it.",
                         inputSchema({{"sound", schemaEnum(soundNames(), QStringLiteral("Omit to turn ambient sound "
                                                                                        "off."))}}),
                         &setAmbientSound));
    tools.push_back(tool("set_ambient_volume", "Set the ambient sound volume, 0 to 1.",
                         inputSchema({{"volume", schemaProperty("number", QStringLiteral("0 (silent) to 1 (full)."))}},
                                     {"volume"}),
                         &setAmbientVolume));
    tools.push_back(tool("set_streak_grace_enabled",
                         "Turn streak grace on or off \u2014 when on, one missed day does not by itself break a streak. "
                         "Off by default.",
                         inputSchema({{"enabled", enabled}}, {"enabled"}), &setStreakGraceEnabled));
    tools.push_back(tool("set_second_clock_offset",
                         "Set the second clock tile's offset from local time in minutes, or clear it.",
                         inputSchema({{"minutes", schemaProperty("integer", QStringLiteral("Offset from local time. "
                                                                                           "Omit to clear the second "
                                                                                           "clock."))}}),
                         &setSecondClockOffset));
    return tools;
}

} // namespace tavrin::mcp
