#pragma once

// A line for the companion to say, and the kaomoji faces that sometimes
// dress it: chosen by the sprite animation the line asks for, or by a
// feeling.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavrin::models {

struct CompanionReply {
    QString text;
    std::optional<QString> animation; // a sequence of the sprite atlas, say "happy"
    std::optional<QString> feeling;   // say "content"

    bool operator==(const CompanionReply&) const = default;

    // Other words, the same animation and feeling.
    CompanionReply withText(const QString& words) const;
};

// The faces' dice; tests swap in fixed draws.
class FaceRandom {
public:
    virtual ~FaceRandom() = default;
    // Uniform in [0, 1).
    virtual double nextDouble() = 0;
    // Uniform in [0, n), n > 0.
    virtual qsizetype below(qsizetype n) = 0;

    // A generator seeded afresh from the system.
    static std::shared_ptr<FaceRandom> unseeded();
};

class CompanionFaces {
public:
    static constexpr double kDressChance = 0.45;

    explicit CompanionFaces(std::shared_ptr<FaceRandom> random = FaceRandom::unseeded());

    // The text, or, for a draw of at most 0.45, the text, a blank and a face:
    // by the feeling when one is given (no face for an unknown feeling, even
    // with an animation), else by the animation. A text that already ends in
    // a face (")", "¯" or "☆") stays as it is.
    QString dress(const QString& text, const std::optional<QString>& animation = std::nullopt,
                  const std::optional<QString>& feeling = std::nullopt);
    // A random face of that row, or none for a name the table lacks.
    std::optional<QString> forAnimation(const QString& animation);
    std::optional<QString> named(const QString& feeling);

    // A uniformly random element, or none for a missing or empty list.
    std::optional<QString> _pick(const QStringList* faces);

private:
    std::shared_ptr<FaceRandom> m_random;
};

} // namespace tavrin::models
