#pragma once

// The companion's settings and state together with the app-wide preferences
// that have no column of their own, stored as one JSON object in the
// settings row's "companion_json".

#include "models/companion/companion_episodes.h"
#include "models/companion/companion_state.h"
#include "models/companion/mcp_connections.h"
#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tavrin::models {

enum class CompanionPersona { pal, sibling, rival, coach, gremlin, deadpan, softie };
// How rude the companion may be.
enum class CompanionEdge { gentle, spicy, unfiltered, unhinged };

QString toName(CompanionPersona value);
QString toName(CompanionEdge value);
// The edge as a choice shows it: "Gentle", "Spicy", "Unfiltered", "Unhinged".
QString labelOf(CompanionEdge value);

struct CompanionPoint {
    double x = 0;
    double y = 0;
    bool operator==(const CompanionPoint&) const = default;
};

struct CompanionSettings {
    static constexpr quint32 kDefaultColour = 0xFFF6ECD4;
    static constexpr qint64 kMaxGuideSeen = 1048576;

    quint32 colour = kDefaultColour; // the bunny's coat, ARGB
    std::optional<CompanionPoint> position;
    bool visible = true;
    bool roam2 = true;
    bool parked = false;
    bool music = false;
    std::optional<QString> track; // a companion music track id
    double musicVolume = 0.16;    // 0..1
    CompanionPersona persona = CompanionPersona::pal;
    CompanionEdge edge = CompanionEdge::spicy;
    std::optional<CompanionMind> mind;
    std::optional<CompanionBond> bond;
    VoiceTraits voice;
    LearnedUnits learned;
    QList<CompanionRoutine> routines;
    QList<RegisteredModel> models;
    QList<McpServerConnection> mcpServers;
    OnboardingState onboarding;
    QList<CompanionEpisode> episodes;
    // AI provider name to API key, held as given (a key that cannot be
    // opened on this machine stays in its sealed form).
    QMap<QString, QString> apiKeys;
    bool tavLinkEnabled = true;
    qint64 guideSeenVersion = 0; // 0..1048576
    QMap<QString, qint64> gameHighScores; // game kind name to best score
    bool typingSounds = true;
    bool speechSounds = true;
    bool reminderSounds = true;
    QString appFont = QStringLiteral("default");
    QString writingFont = QStringLiteral("match");
    double writingSize = 13.0; // 11..22
    bool asmrSounds = true;
    QString appIcon = QStringLiteral("default");
    qint64 bunnyChat = 1; // 0..2
    double soundLevel = 0.55; // 0..1
    bool welcomed = false;
    std::optional<qint64> updateNoticeBuild;
    bool clock12 = false;

    bool operator==(const CompanionSettings&) const = default;

    // Null or absent arguments keep the current value; nothing is clamped
    // here (the next decode clamps).
    struct Changes {
        std::optional<quint32> colour;
        std::optional<CompanionEdge> edge;
        std::optional<QList<CompanionRoutine>> routines;
        std::optional<OnboardingState> onboarding;
        std::optional<QList<CompanionEpisode>> episodes;
        std::optional<qint64> guideSeenVersion;
        std::optional<QMap<QString, qint64>> gameHighScores;
        std::optional<bool> typingSounds;
        std::optional<bool> reminderSounds;
        std::optional<QString> appFont;
        std::optional<QString> writingFont;
        std::optional<double> writingSize;
        std::optional<bool> asmrSounds;
        std::optional<QString> appIcon;
        std::optional<qint64> bunnyChat;
        std::optional<double> soundLevel;
        std::optional<qint64> updateNoticeBuild;
        std::optional<bool> clock12;
    };
    CompanionSettings copyWith(const Changes& changes) const;

    // Never throws for stored data: null, empty or unreadable text, or a top
    // level that is not an object, gives the defaults record. Otherwise each
    // field is read alone: a value of the wrong kind gives that field its
    // default, an unreadable entry of a stored list is dropped. The mind and
    // bond are read against now (the installed clock's time when not given).
    static CompanionSettings decode(const std::optional<QString>& text);
    static CompanionSettings decode(const std::optional<QString>& text, const DateTime& now);
    // The same from a decoded JSON value.
    static CompanionSettings fromJson(const json::Json& value, const DateTime& now);
    // Keys in table order; colour, visible, roam2, music, musicVolume,
    // persona, edge, voice, learned and soundLevel always, the others only
    // when they differ from their defaults. Secrets are sealed (see
    // companion_secrets.h).
    json::Json toJson() const;
    QString encode() const;

    // Reads one settings object, field by field.
    static CompanionSettings _read(const json::Json& object, const DateTime& now);
    static QMap<QString, QString> _decodeApiKeys(const json::Json* value, const json::Json* legacy);
    static QMap<QString, qint64> _decodeHighScores(const json::Json* value);
};

} // namespace tavrin::models
