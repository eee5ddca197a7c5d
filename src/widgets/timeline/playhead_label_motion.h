#pragma once

// How the playhead's time label moves: it grows in when it appears, a
// change of look cross-fades the texts, and a change of size eases the pill
// to its new width. Times are milliseconds of any steady clock, so tests can
// step through an animation.

#include "widgets/timeline/timeline_painters.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tavrin::widgets {

inline constexpr int kLabelFadeMs = 200;
inline constexpr int kLabelResizeMs = 220;
inline constexpr int kLabelAppearMs = 260;

// What one paint of the label shows.
struct PlayheadLabelLook {
    struct Text {
        QString text;
        double opacity = 1;
    };
    QList<Text> texts;  // outgoing first, the current one last
    QSizeF pill;        // the pill's size now
    double appear = 1;  // the grow-in value; overshoots 1 on the way
};

// The pill around a text: 5 px either side, 1.5 px above and below.
QSizeF playheadPillSize(const QString& text);

class PlayheadLabelMotion {
public:
    // What the label shows from `ms` on; none hides it at once.
    void show(const std::optional<PlayheadLabel>& label, qint64 ms);
    // Drops finished fades and retargets the size; call before `look`.
    void advance(qint64 ms);

    bool visible() const { return m_current.has_value(); }
    // Whether a later frame differs from this one.
    bool animating(qint64 ms) const;
    PlayheadLabelLook look(qint64 ms) const;

private:
    struct Fading {
        QString text;
        QSizeF size;
        qint64 since = 0;
        double from = 1; // the fade's value when it began to go
    };
    struct Current {
        QString key;
        QString text;
        QSizeF size;
        qint64 since = 0; // when it began to come in
    };

    double fadeIn(qint64 ms) const;
    QSizeF targetSize(qint64 ms) const;
    QSizeF sizeAt(qint64 ms) const;
    void retarget(qint64 ms);

    std::optional<Current> m_current;
    QList<Fading> m_fading;
    qint64 m_appearSince = 0;
    QSizeF m_sizeFrom, m_sizeTo;
    qint64 m_sizeSince = 0;
};

// The pill centred on x at the top, its texts over one another.
void paintPlayheadLabel(QPainter& p, double x, const PlayheadLabelLook& look, const theme::TavrixColors& colors);

} // namespace tavrin::widgets
