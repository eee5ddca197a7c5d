#pragma once

// A handle: the public name of an account, written after an at sign.

#include <QSet>
#include <QString>

#include <optional>

namespace tavrin::models {

// Why a text is no handle, in the order the rules are checked.
enum class HandleProblem { empty, tooShort, tooLong, badCharacters, edgeUnderscore, noLetters, reserved };

class Handle {
public:
    static constexpr int kMinLength = 3;
    static constexpr int kMaxLength = 20;

    // The handle of what the user typed (surrounding spaces and one leading
    // at sign dropped), or none when that breaks a rule.
    static std::optional<Handle> of(const QString& text);
    // The first rule the text breaks as it is; callers strip first.
    static std::optional<HandleProblem> problemWith(const QString& text);
    static bool isReserved(const QString& text);
    static const QSet<QString>& reserved();

    const QString& display() const { return m_display; }
    const QString& key() const { return m_key; } // lower case; what equality compares
    QString at() const { return QStringLiteral("@") + m_display; }
    QString toString() const { return at(); }

    bool operator==(const Handle& other) const { return m_key == other.m_key; }

private:
    Handle(QString display, QString key) : m_display(std::move(display)), m_key(std::move(key)) {}
    static QString strip(const QString& text);

    QString m_display;
    QString m_key;
};

inline size_t qHash(const Handle& handle, size_t seed = 0) { return ::qHash(handle.key(), seed); }

} // namespace tavrin::models
