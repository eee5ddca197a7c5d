#pragma once

// The dashboard bunny's lines: a pool chosen by weight for the moment, a
// line drawn from a shuffled bag per pool and edge, the counts filled in,
// sometimes an opener, a closer and a text face, kept short, none of the
// last 160 repeated; now and then a story or a joke told one line per idle
// remark. Pure: every draw comes from the generator it is given.
//
//   BunnyVoice voice;
//   const QString line = voice.say(BunnyMoment::tap, CompanionEdge::spicy, context);
//   const std::optional<QString> emoji = voice.emojiFor(CompanionEdge::spicy, false);

#include "models/companion/companion_settings.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavrin::models {

// What the bunny speaks about, in this order.
enum class BunnyMoment { idle, done, tap, tapSpam, welcomeBack, greeting };

struct BunnyContext {
    int weekday = 1; // 1 = Monday ... 7 = Sunday
    int minutesOn = 0;
    int hour = 12; // local, 0..23
    QString themeId;
    int tasksDone = 0;
    int minutesIdle = 0;
};

class BunnyVoice {
public:
    // Uniform in [0, 1).
    using Draw = std::function<double()>;

    struct WeightedPool {
        QString key;
        int weight = 0;
        bool operator==(const WeightedPool&) const = default;
    };

    static constexpr int kRecentLimit = 160;
    static constexpr int kTries = 14;
    static constexpr int kMaxJoined = 96;
    static constexpr int kMaxDecorated = 118;

    // Without a generator, one of its own, seeded at random.
    explicit BunnyVoice(Draw draw = {});

    QString say(BunnyMoment moment, CompanionEdge edge, const BunnyContext& context);
    // An emoji code point in lower-case hexadecimal, or none.
    std::optional<QString> emojiFor(CompanionEdge edge, bool completion);
    // The text, or (one time in about four) the text, a space and a face.
    static QString decorate(const Draw& draw, CompanionEdge edge, const QString& text);

    // The weighted pools a moment lists, in order.
    static QList<WeightedPool> poolsFor(BunnyMoment moment, const BunnyContext& context);
    // The scene pool of a theme pack, if it has one.
    static std::optional<QString> themePool(const QString& themeId);
    // The index that `a` (0 <= a < the weights' sum) falls on.
    static qsizetype pick(const QList<WeightedPool>& pools, int a);
    // Opener, line and closer (those not empty) joined by spaces; without
    // the opener when longer than 96 UTF-16 units, then the bare line.
    static QString fit(const QString& opener, const QString& line, const QString& closer);

    // The edge's mixes of openers, closers, text faces and emoji.
    static QStringList openers(CompanionEdge edge);
    static QStringList closers(CompanionEdge edge);
    static QStringList faces(CompanionEdge edge);
    static QStringList emoji(CompanionEdge edge);
    static const QStringList& completionEmoji();

    const QStringList& recent() const { return m_recent; }
    // The sequence being told and the position of its next line.
    std::optional<std::pair<int, int>> telling() const;
    const QSet<int>& toldSequences() const { return m_used; }

private:
    QString make(BunnyMoment moment, CompanionEdge edge, const BunnyContext& context);
    QString drawLine(const QString& poolKey, CompanionEdge edge);
    std::optional<QString> tell();
    void remember(const QString& line);
    int below(int n);
    double next() { return m_draw(); }

    Draw m_draw;
    QHash<QString, QStringList> m_bags;
    QStringList m_recent;
    std::optional<int> m_sequence;
    int m_position = 0;
    QSet<int> m_used;
};

} // namespace tavrin::models
