/*
 * Turns typed text into a handle and names the first rule a text breaks. The text is stripped,
 * checked, and only then built into a handle that keeps the typed case for display and a
 * lower-case key for comparing. The constructor is private, so other code gets its handles through
 * this path.
 */
#include "models/online/handle.h"

namespace tavrin::models {

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isHandleCharacter(QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'; }

} // namespace

const QSet<QString>& Handle::reserved()
{
    // Entries have to be lower case, since the lookup lowers the text first; a capital here would
    // never match.
    static const QSet<QString> words{
        QStringLiteral("tav"),       QStringLiteral("tavrin"),    QStringLiteral("everyone"),
        QStringLiteral("here"),      QStringLiteral("all"),       QStringLiteral("channel"),
        QStringLiteral("room"),      QStringLiteral("clan"),      QStringLiteral("cospace"),
        QStringLiteral("admin"),     QStringLiteral("administrator"), QStringLiteral("support"),
        QStringLiteral("help"),      QStringLiteral("team"),      QStringLiteral("staff"),
        QStringLiteral("system"),    QStringLiteral("official"),  QStringLiteral("moderator"),
        QStringLiteral("mod"),       QStringLiteral("root"),      QStringLiteral("owner"),
        QStringLiteral("me"),        QStringLiteral("you"),       QStringLiteral("null"),
        QStringLiteral("undefined"), QStringLiteral("anonymous"),
    };
    return words;
}

QString Handle::strip(const QString& text)
{
    // Only one at sign goes: " @ Ana_1 " becomes "Ana_1", while "@@ana" keeps one and then fails
    // as badCharacters.
    QString out = text.trimmed();
    if (out.startsWith(u'@'))
        out = out.mid(1).trimmed();
    return out;
}

bool Handle::isReserved(const QString& text) { return reserved().contains(strip(text).toLower()); }

std::optional<HandleProblem> Handle::problemWith(const QString& text)
{
    if (text.isEmpty())
        return HandleProblem::empty;
    if (text.size() < kMinLength)
        return HandleProblem::tooShort;
    if (text.size() > kMaxLength)
        return HandleProblem::tooLong;
    // Only ASCII passes, so accented letters are refused.
    if (!std::all_of(text.begin(), text.end(), isHandleCharacter))
        return HandleProblem::badCharacters;
    if (text.startsWith(u'_') || text.endsWith(u'_'))
        return HandleProblem::edgeUnderscore;
    // Only digits and inner underscores can be left without a letter, as in "123" or "1_2".
    if (std::none_of(text.begin(), text.end(), isAsciiLetter))
        return HandleProblem::noLetters;
    // The whole word has to match: "Admin" is reserved, "admin1" is not.
    if (isReserved(text))
        return HandleProblem::reserved;
    return std::nullopt;
}

std::optional<Handle> Handle::of(const QString& text)
{
    const QString stripped = strip(text);
    if (problemWith(stripped))
        return std::nullopt;
    return Handle(stripped, stripped.toLower());
}

} // namespace tavrin::models
