#pragma once

// The machinery shared by every table's generated family: column
// descriptions, the absent-or-present value of a change set, and the mapping
// between field types and stored values.

#include "platform/base/errors.h"
#include "platform/sql/statements.h"
#include "platform/sql/value.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrin::data {

enum class SqlType { Text, Integer, Real, Boolean, DateTime };

struct ColumnDef {
    QString field;    // lower camel case, as in the row record
    QString sqlName;  // snake case, as in the table
    SqlType type;
    bool nullable;
    std::optional<QString> defaultSql;
    bool requiredOnInsert;

    QString sqlTypeName() const;
    // The boolean CHECK constraint, or empty.
    QString constraint() const;
    // "\"name\" TYPE NOT NULL DEFAULT x CHECK (...)"
    QString definition() const;
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QStringList primaryKey;

    QString createStatement() const;
    sql::TableInfo info() const;
    const ColumnDef* column(QStringView sqlName) const;
};

// Column values keyed by SQL name, in column order.
using ColumnValues = QList<std::pair<QString, sql::Value>>;

// One report of the integrity check: field name and what is wrong.
struct IntegrityReport {
    QString field;
    QString problem; // "not acceptable" or "missing"
    bool operator==(const IntegrityReport&) const = default;
};

// Raised when a write fails the integrity check; nothing is written.
class InvalidDataError : public Error {
public:
    using Error::Error;
};

// A row that lacks a NOT NULL value cannot be read.
class NullValueError : public Error {
public:
    using Error::Error;
};

// The absent-or-present value of one column in a change set. For a nullable
// column T is std::optional<...>, so a present value may be null.
template <typename T>
class Field {
public:
    Field() = default;
    template <typename U>
        requires std::is_constructible_v<T, U&&>
    Field(U&& value) : m_value(std::in_place, std::forward<U>(value)) {}

    bool present() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    const T& valueOr(const T& fallback) const { return m_value ? *m_value : fallback; }
    void reset() { m_value.reset(); }
    bool operator==(const Field&) const = default;

private:
    std::optional<T> m_value;
};

template <typename T>
struct SqlCodec;

template <>
struct SqlCodec<QString> {
    static constexpr SqlType sqlType = SqlType::Text;
    static sql::Value to(const QString& v) { return v; }
    static QString from(const sql::Value& v);
    static QString describe(const QString& v) { return v; }
};

template <>
struct SqlCodec<qint64> {
    static constexpr SqlType sqlType = SqlType::Integer;
    static sql::Value to(qint64 v) { return v; }
    static qint64 from(const sql::Value& v);
    static QString describe(qint64 v) { return QString::number(v); }
};

template <>
struct SqlCodec<double> {
    static constexpr SqlType sqlType = SqlType::Real;
    static sql::Value to(double v) { return v; }
    static double from(const sql::Value& v);
    static QString describe(double v);
};

template <>
struct SqlCodec<bool> {
    static constexpr SqlType sqlType = SqlType::Boolean;
    static sql::Value to(bool v) { return qint64(v ? 1 : 0); }
    static bool from(const sql::Value& v) { return SqlCodec<qint64>::from(v) != 0; }
    static QString describe(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
};

// Date-times are whole seconds since the epoch, read back as local time.
template <>
struct SqlCodec<DateTime> {
    static constexpr SqlType sqlType = SqlType::DateTime;
    static sql::Value to(const DateTime& v) { return v.secondsSinceEpoch(); }
    static DateTime from(const sql::Value& v) { return DateTime::fromSecondsSinceEpoch(SqlCodec<qint64>::from(v)); }
    static QString describe(const DateTime& v) { return v.toIso8601(); }
};

template <typename T>
struct SqlCodec<std::optional<T>> {
    static constexpr SqlType sqlType = SqlCodec<T>::sqlType;
    static sql::Value to(const std::optional<T>& v) { return v ? SqlCodec<T>::to(*v) : sql::Value{}; }
    static std::optional<T> from(const sql::Value& v)
    {
        if (std::holds_alternative<std::monostate>(v))
            return std::nullopt;
        return SqlCodec<T>::from(v);
    }
    static QString describe(const std::optional<T>& v) { return v ? SqlCodec<T>::describe(*v) : QStringLiteral("null"); }
};

QString sqlTextLiteral(const QString& text);
QString sqlRealLiteral(double value);

template <typename T>
constexpr bool isNullableField = false;
template <typename T>
constexpr bool isNullableField<std::optional<T>> = true;

// Reads one column's value (null when the row has no such column); a NOT
// NULL column without a value fails.
template <typename T>
T readColumnValue(const sql::Value* v, QStringView key, const char* table)
{
    if constexpr (isNullableField<T>) {
        return v ? SqlCodec<T>::from(*v) : T{};
    } else {
        if (!v || std::holds_alternative<std::monostate>(*v))
            throw NullValueError(QStringLiteral("Null value in %1.%2, which is not nullable").arg(QLatin1String(table), key));
        return SqlCodec<T>::from(*v);
    }
}

// Reads one column of a result row by its name.
template <typename T>
T readColumn(const sql::Row& row, const QString& key, const char* table)
{
    return readColumnValue<T>(row.find(key), key, table);
}

// Lets a row record share equal texts between its own fields once read; most share none.
template <typename RowT>
void shareWithinRow(RowT&)
{
}

// The literal equal to a text that fills a column in most rows (an empty
// list, a default state), or null. A literal's copies count no references,
// so rows holding it copy and free that field for nothing.
const QString* commonLiteral(const QString& text);

// Where a table's fields lie in one result, found once per result: its rows
// share their names. Held per reading thread for the last result it read;
// holding the names keeps their address from naming another result. Each
// field also keeps the short texts it read last, which rows read after them
// share instead of holding copies of their own (a list of many rows then
// frees far fewer strings).
template <int N>
struct ColumnPlaces {
    static constexpr int kRecent = 8;
    static constexpr qsizetype kShortText = 48;

    std::shared_ptr<const sql::RowColumns> columns;
    int at[N];
    QString recent[N][kRecent];
    quint8 nextRecent[N] = {};
    // Per field: texts looked for among the recent ones, found, and not
    // looked for since the field stopped looking.
    quint32 tries[N] = {};
    quint32 hits[N] = {};
    quint32 skipped[N] = {};

    // Finds the fields of a new result by name.
    void place(const std::shared_ptr<const sql::RowColumns>& of, std::initializer_list<QStringView> names)
    {
        columns = of;
        int field = 0;
        for (const QStringView name : names)
            at[field++] = columns->indexOf(name);
    }

    const sql::Value* value(const sql::Row& row, int field) const
    {
        const int i = at[field];
        return i < 0 ? nullptr : &row.values()[i];
    }

    // The text read, or an equal one read before it.
    void share(int field, QString& text)
    {
        if (text.isEmpty() || text.size() > kShortText)
            return;
        if (const QString* literal = commonLiteral(text)) {
            text = *literal;
            return;
        }
        // A field whose texts seldom repeat (ids, titles) stops looking, and
        // tries again now and then; the counts follow the recent rows.
        if (tries[field] >= 64 && hits[field] < tries[field] / 8) {
            if (++skipped[field] < 4096)
                return;
            skipped[field] = tries[field] = hits[field] = 0;
        }
        if (tries[field] >= 4096) {
            tries[field] /= 2;
            hits[field] /= 2;
        }
        ++tries[field];
        QString* kept = recent[field];
        for (int i = 0; i < kRecent; ++i) {
            if (kept[i].size() == text.size() && kept[i] == text) {
                text = kept[i];
                ++hits[field];
                return;
            }
        }
        kept[nextRecent[field]] = text;
        nextRecent[field] = quint8((nextRecent[field] + 1) % kRecent);
    }
    void share(int field, std::optional<QString>& text)
    {
        if (text)
            share(field, *text);
    }
    template <typename T>
    void share(int, T&)
    {
    }
};


} // namespace tavrin::data

namespace tavrin::data {

// A whole row's columns: every non-null column, and a nullable one only when set.
template <typename T>
void appendRowColumn(ColumnValues& out, const QString& name, const T& value)
{
    if constexpr (isNullableField<T>) {
        if (value)
            out.append({name, SqlCodec<T>::to(value)});
    } else {
        out.append({name, SqlCodec<T>::to(value)});
    }
}

template <typename T>
size_t hashField(size_t seed, const T& value)
{
    if constexpr (isNullableField<T>)
        return value ? hashField(seed, *value) : qHashMulti(seed, 0);
    else
        return qHashMulti(seed, value);
}

} // namespace tavrin::data
