/*
 * Compares, prints and looks up SQLite values. Comparison ranks two values by storage class first
 * and looks at their contents only within one class. RowColumns is a hash table from column name
 * to index that the rows of a result can share; a Row pairs it with its values, and lookups by
 * name go through it.
 */
#include "platform/sql/value.h"

#include "platform/base/errors.h"

#include <QLocale>

#include <algorithm>
#include <cstring>

namespace tavrin::sql {

namespace {

// Integers and reals share a rank, so 1 and 1.5 compare as numbers. The cases follow the order of
// the alternatives in Value and must change with it.
int storageClass(const Value& v)
{
    switch (v.index()) {
    case 0:
        return 0;
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 3;
    }
}

template <typename T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The common prefix decides, as unsigned bytes; if it is equal the shorter one sorts first, so
// "ab" comes before "abc".
int compareBytes(const QByteArray& a, const QByteArray& b)
{
    const int c = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    return c ? (c < 0 ? -1 : 1) : threeWay(a.size(), b.size());
}

} // namespace

int compareAsSql(const Value& a, const Value& b)
{
    const int ca = storageClass(a);
    const int cb = storageClass(b);
    if (ca != cb)
        return threeWay(ca, cb);
    switch (ca) {
    case 0:
        return 0;
    case 1: {
        const auto* ia = std::get_if<qint64>(&a);
        const auto* ib = std::get_if<qint64>(&b);
        if (ia && ib)
            return threeWay(*ia, *ib);
        // long double holds every 64-bit integer exactly.
        const long double x = ia ? (long double)*ia : (long double)std::get<double>(a);
        const long double y = ib ? (long double)*ib : (long double)std::get<double>(b);
        return threeWay(x, y);
    }
    case 2: {
        const QString& x = std::get<QString>(a);
        const QString& y = std::get<QString>(b);
        // Equal strings skip the conversion. UTF-16 order would not do: U+10000 starts with the
        // unit D800 and would sort before U+FFFD, while in UTF-8 F0 sorts after EF.
        return x == y ? 0 : compareBytes(x.toUtf8(), y.toUtf8());
    }
    default:
        return compareBytes(std::get<QByteArray>(a), std::get<QByteArray>(b));
    }
}

QString describe(const Value& value)
{
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("NULL"); }
        QString operator()(qint64 v) const { return QString::number(v); }
        // The fewest digits that still read back as the same double.
        QString operator()(double v) const { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
        QString operator()(const QString& v) const
        {
            QString quoted = v;
            quoted.replace(QLatin1Char('\''), QLatin1String("''"));
            return QLatin1Char('\'') + quoted + QLatin1Char('\'');
        }
        QString operator()(const QByteArray& v) const
        {
            return QLatin1String("X'") + QString::fromLatin1(v.toHex().toUpper()) + QLatin1Char('\'');
        }
    };
    return std::visit(Visitor{}, value);
}

RowColumns::RowColumns(QStringList names) : m_names(std::move(names))
{
    // A power of two, so that a mask can replace the modulo, and at least twice the names, so that
    // a free slot always remains to end a search. Five names need 10 and get 16.
    qsizetype capacity = 8;
    while (capacity < 2 * m_names.size())
        capacity *= 2;
    m_slots.fill(-1, capacity);
    const size_t mask = size_t(capacity - 1);
    for (int i = 0; i < m_names.size(); ++i) {
        // indexOf already works on the half-filled table and sees just the names placed so far.
        if (indexOf(m_names[i]) >= 0)
            continue;  // a repeated name finds its first column
        size_t slot = qHash(QStringView(m_names[i])) & mask;
        while (m_slots[qsizetype(slot)] >= 0)
            slot = (slot + 1) & mask;
        m_slots[qsizetype(slot)] = i;
    }
}

int RowColumns::indexOf(QStringView name) const
{
    const size_t mask = size_t(m_slots.size() - 1);
    // Must use the same hash and the same steps as the constructor. A free slot ends the search,
    // and its -1 is the answer for a missing name.
    for (size_t slot = qHash(name) & mask;; slot = (slot + 1) & mask) {
        const int i = m_slots[qsizetype(slot)];
        if (i < 0 || m_names[i] == name)
            return i;
    }
}

Row::Row(QStringList names, QList<Value> values)
    : Row(std::make_shared<const RowColumns>(std::move(names)), std::move(values))
{
}

Row::Row(std::shared_ptr<const RowColumns> columns, QList<Value> values)
    : m_columns(std::move(columns)), m_values(std::move(values))
{
    // Null columns count as no names, so they are accepted only with an empty value list.
    const int names = m_columns ? m_columns->size() : 0;
    if (names != m_values.size())
        throw InvalidArgument(QStringLiteral("a row needs one name per value (%1 names, %2 values)")
                                  .arg(names)
                                  .arg(m_values.size()));
}

const Value* Row::find(QStringView name) const
{
    const int i = m_columns ? m_columns->indexOf(name) : -1;
    // The pointer leads into this row's own values, so it must not outlive the row or a change to
    // them.
    return i < 0 ? nullptr : &m_values[i];
}

const Value& Row::value(QStringView name) const
{
    if (const Value* v = find(name))
        return *v;
    throw InvalidArgument(QStringLiteral("the row has no column \"%1\"").arg(name));
}

const Value& Row::at(int index) const
{
    if (index < 0 || index >= m_values.size())
        throw InvalidArgument(QStringLiteral("column index %1 is outside the row (%2 columns)").arg(index).arg(m_values.size()));
    return m_values[index];
}

} // namespace tavrin::sql
