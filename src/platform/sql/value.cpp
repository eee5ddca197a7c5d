#include "platform/sql/value.h"

#include "platform/errors.h"

#include <QLocale>

namespace tavrin::sql {

QString describe(const Value& value)
{
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("NULL"); }
        QString operator()(qint64 v) const { return QString::number(v); }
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
    qsizetype capacity = 8;
    while (capacity < 2 * m_names.size())
        capacity *= 2;
    m_slots.fill(-1, capacity);
    const size_t mask = size_t(capacity - 1);
    for (int i = 0; i < m_names.size(); ++i) {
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
    const int names = m_columns ? m_columns->size() : 0;
    if (names != m_values.size())
        throw InvalidArgument(QStringLiteral("a row needs one name per value (%1 names, %2 values)")
                                  .arg(names)
                                  .arg(m_values.size()));
}

const Value* Row::find(QStringView name) const
{
    const int i = m_columns ? m_columns->indexOf(name) : -1;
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
