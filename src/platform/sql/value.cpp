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

Row::Row(QStringList names, QList<Value> values) : m_names(std::move(names)), m_values(std::move(values))
{
    if (m_names.size() != m_values.size())
        throw InvalidArgument(QStringLiteral("a row needs one name per value (%1 names, %2 values)")
                                  .arg(m_names.size())
                                  .arg(m_values.size()));
}

const Value* Row::find(QStringView name) const
{
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return &m_values[i];
    return nullptr;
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
