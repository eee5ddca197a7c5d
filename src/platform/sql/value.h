#pragma once

#include <QList>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <variant>

namespace tavrin::sql {

// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB.
using Value = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// A value as debug text: NULL, 42, 1.5, 'it''s', X'00FF'.
QString describe(const Value& value);

// Negative, zero or positive as a sorts before, with or after b in SQLite's
// ORDER BY with the binary collation: NULL, then numbers by value, then text
// by its UTF-8 bytes, then blobs by their bytes.
int compareAsSql(const Value& a, const Value& b);

// The column names of one result and a table to find them by: every row of
// the result shares one, so finding a column costs a hash, not a scan.
class RowColumns {
public:
    explicit RowColumns(QStringList names);

    const QStringList& names() const { return m_names; }
    int size() const { return int(m_names.size()); }
    // The first column of that name, or -1.
    int indexOf(QStringView name) const;

private:
    QStringList m_names;
    QList<int> m_slots;  // open addressing on the name's hash; -1 marks a free slot
};

// One result row: the values in result order, each under its column name.
// Rows of one result share their names.
class Row {
public:
    Row() = default;
    // Throws InvalidArgument when the counts differ.
    Row(QStringList names, QList<Value> values);
    Row(std::shared_ptr<const RowColumns> columns, QList<Value> values);

    // The first column of that name, or nullptr when the row has none.
    const Value* find(QStringView name) const;
    const Value* find(const char* name) const { return find(QString::fromUtf8(name)); }
    // The same, but a missing column throws InvalidArgument.
    const Value& value(QStringView name) const;
    const Value& value(const char* name) const { return value(QString::fromUtf8(name)); }
    // Throws InvalidArgument outside 0 .. size() - 1.
    const Value& at(int index) const;

    int size() const { return int(m_values.size()); }
    bool isEmpty() const { return m_values.isEmpty(); }
    QStringList names() const { return m_columns ? m_columns->names() : QStringList(); }
    // The names this row shares with the other rows of its result, or null.
    const std::shared_ptr<const RowColumns>& columns() const { return m_columns; }
    const QList<Value>& values() const { return m_values; }

    bool operator==(const Row& other) const { return names() == other.names() && m_values == other.m_values; }

private:
    friend class Executor;  // refills one row per step when rows are streamed

    std::shared_ptr<const RowColumns> m_columns;
    QList<Value> m_values;
};

using Rows = QList<Row>;

} // namespace tavrin::sql
