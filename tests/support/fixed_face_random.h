#pragma once

#include "models/companion/companion_faces.h"

#include <QList>

namespace tavrin::test {

// Dice that give the queued draws in order (0 once a queue is empty) and
// remember the bounds asked for.
class FixedFaceRandom : public models::FaceRandom {
public:
    FixedFaceRandom(QList<double> draws = {}, QList<qsizetype> indices = {})
        : draws(std::move(draws)), indices(std::move(indices))
    {
    }
    double nextDouble() override { return draws.isEmpty() ? 0.0 : draws.takeFirst(); }
    qsizetype below(qsizetype n) override
    {
        bounds.append(n);
        return indices.isEmpty() ? 0 : indices.takeFirst();
    }

    QList<double> draws;
    QList<qsizetype> indices;
    QList<qsizetype> bounds;
};

} // namespace tavrin::test
