#pragma once

// One name table per stored enumeration: the stored name of each value in
// value order, and the exact (case-sensitive) lookup back.

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tavrin::models::detail {

template <typename E, std::size_t N>
struct NameTable {
    const char* type;
    std::array<const char*, N> names;

    QString name(E value) const
    {
        const auto i = static_cast<std::size_t>(value);
        return i < N ? QString::fromLatin1(names[i]) : QString();
    }

    std::optional<E> find(QStringView text) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (text.compare(QLatin1String(names[i]), Qt::CaseSensitive) == 0)
                return static_cast<E>(i);
        }
        return std::nullopt;
    }

    // Every value, in value order.
    QList<E> all() const
    {
        QList<E> out;
        out.reserve(static_cast<qsizetype>(N));
        for (std::size_t i = 0; i < N; ++i)
            out.append(static_cast<E>(i));
        return out;
    }

    // "Type.value", for debugging only.
    QString debugText(E value) const { return QString::fromLatin1(type) + QLatin1Char('.') + name(value); }
};

} // namespace tavrin::models::detail
