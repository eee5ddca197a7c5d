#pragma once

// The built-in catalogue of animated emoji stickers that the moodboard's
// sticker tool offers, with its search. Each sticker's picture is an
// animated WebP on the sticker image host; only its path is fixed here.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tavrin::models {

struct Sticker {
    QString id;        // "noto-" and the code
    QString label;     // the catalogue name
    QString code;      // code points in lower-case hex, joined by "_"
    QStringList keywords;

    bool operator==(const Sticker&) const = default;

    // "/s/e/notoemoji/latest/<code>/512.webp".
    QString imagePath() const;
    // On the installed sticker host; empty when none is set or it is not
    // one we send to.
    QUrl imageUrl() const;
    // The query is trimmed and lower-cased; empty matches.
    bool matches(const QString& query) const;
};

class NotoAnimatedEmoji {
public:
    // Every sticker, in catalogue order.
    static const QList<Sticker>& all();
    // Those that match, in catalogue order.
    static QList<Sticker> search(const QString& query);
};

} // namespace tavrin::models
