/*
 * Generates a table's two structs and their functions by expanding its TV_COLUMNS_OF_ list once
 * per task, each time with a different per-column macro. TV_DECLARE_TABLE lays out the members and
 * TV_DEFINE_TABLE writes the bodies. Stored values enter through read and the setStored functions,
 * and leave through toColumns and the storedValue functions. The per-column macros use locals of
 * the body around them, such as out, tableName and tvCount, so a body and its macro must change
 * together. List order fixes the field order, the place numbers and the order of hashing.
 */
#pragma once

// Helpers that turn one column list per table into the table description, the
// row record and the change set, so that the three can never drift apart.
// A column list is a macro taking X and calling
//   X(field, "sql_name", CppType, NN|NUL, NODEF|DEF_TEXT(..)|DEF_INT(..)|DEF_REAL(..)|DEF_BOOL(..), REQ|OPT)

#include "data/columns.h"

// The nullability token is pasted onto the macro name to choose the type: qint64 with NUL becomes
// std::optional<qint64>. A type containing a bare comma, such as a two-parameter template, would
// split into two macro arguments, so it needs an alias.
#define TV_TYPE_NN(t) t
#define TV_TYPE_NUL(t) std::optional<t>
// Chosen by the same token as the C++ type, so the flag in ColumnDef cannot disagree with the
// field.
#define TV_NULLABLE_NN false
#define TV_NULLABLE_NUL true
// Feeds both ColumnDef and the companion's check: a missing REQ field is reported by check(true),
// but not by check(false). Nothing derives it from the default or the nullability, so each list
// entry must state it.
#define TV_REQ_REQ true
#define TV_REQ_OPT false

// The empty braces value-initialise the field, so a plain number starts at 0 and an optional
// starts empty rather than indeterminate.
#define TV_INIT_NODEF {}
#define TV_INIT_DEF_TEXT(x) {QStringLiteral(x)}
// Inside braces a plain arithmetic field rejects a narrowing constant at compile time, so a
// default that does not fit its type cannot be cut short silently.
#define TV_INIT_DEF_INT(x) {qint64(x)}
#define TV_INIT_DEF_REAL(x) {double(x)}
#define TV_INIT_DEF_BOOL(x) {bool(x)}

// These take the same argument as the TV_INIT_ family, which keeps a fresh row and the SQL default
// in step: DEF_INT(5) gives the field 5 here in C++ and the text "5" in the table description. A
// new kind of default needs a macro in both families.
#define TV_DEFSQL_NODEF std::nullopt
#define TV_DEFSQL_DEF_TEXT(x) std::optional<QString>(::tavrin::data::sqlTextLiteral(QStringLiteral(x)))
#define TV_DEFSQL_DEF_INT(x) std::optional<QString>(QString::number(qint64(x)))
#define TV_DEFSQL_DEF_REAL(x) std::optional<QString>(::tavrin::data::sqlRealLiteral(double(x)))
#define TV_DEFSQL_DEF_BOOL(x) std::optional<QString>(QString::fromLatin1((x) ? "1" : "0"))

// Pasting joins just the first token of def, and the result is then expanded again. So X(count,
// "count", qint64, NN, DEF_INT(3), OPT) yields TV_INIT_DEF_INT(3), and finally the member qint64
// count {qint64(3)};
#define TV_ROW_FIELD(name, sqlname, ctype, nul, def, req) TV_TYPE_##nul(ctype) name TV_INIT_##def;
// The column default is not applied here. A nullable column has two layers: the Field says whether
// a value was given, and the optional inside says whether that value is null.
#define TV_COMPANION_FIELD(name, sqlname, ctype, nul, def, req) ::tavrin::data::Field<TV_TYPE_##nul(ctype)> name;

// CompanionT is declared first because RowT names it before its definition. RowT must be a plain
// identifier, since it is pasted into the list's name, and that list must be defined before this
// macro is used. Notes inside the body need the block form: a line comment would swallow the
// continued lines after it. qHash is a free function beside the structs so that Qt's hash
// containers find it by argument-dependent lookup.
#define TV_DECLARE_TABLE(RowT, CompanionT)                                                    \
    struct CompanionT;                                                                      \
    struct RowT {                                                                           \
        TV_COLUMNS_OF_##RowT(TV_ROW_FIELD)                                                  \
        bool operator==(const RowT&) const = default;                                       \
        using CompanionType = CompanionT;                                                   \
        static const ::tavrin::data::TableDef& table();                                    \
        static RowT read(const ::tavrin::sql::Row& row, QStringView prefix = {});          \
        ::tavrin::data::ColumnValues toColumns() const;                                    \
        /* One column by its stored name: its stored value (none when no such     */      \
        /* column), and setting it from a stored value (false when no such one).  */      \
        std::optional<::tavrin::sql::Value> storedValue(QStringView column) const;         \
        bool setStored(QStringView column, const ::tavrin::sql::Value& value);             \
        /* The same by the column's place, for a column met on many rows: its    */      \
        /* place (-1 when no such column) is found once.                         */      \
        static int storedPlace(QStringView column);                                        \
        std::optional<::tavrin::sql::Value> storedValueAt(int place) const;               \
        bool setStoredAt(int place, const ::tavrin::sql::Value& value);                    \
        CompanionT toCompanion() const;                                                     \
        QString toString() const;                                                          \
    };                                                                                     \
    struct CompanionT {                                                                     \
        TV_COLUMNS_OF_##RowT(TV_COMPANION_FIELD)                                            \
        bool operator==(const CompanionT&) const = default;                                 \
        using RowType = RowT;                                                               \
        ::tavrin::data::ColumnValues toColumns() const;                                    \
        QList<::tavrin::data::IntegrityReport> check(bool inserting) const;                \
        QString toString() const;                                                          \
    };                                                                                     \
    size_t qHash(const RowT& row, size_t seed = 0);

// ---- definitions, used in tables.cpp only ----

#define TV_COLUMN_DEF(name, sqlname, ctype, nul, def, req)                                             \
    ::tavrin::data::ColumnDef{QStringLiteral(#name), QStringLiteral(sqlname),                         \
                              ::tavrin::data::SqlCodec<ctype>::sqlType, TV_NULLABLE_##nul, TV_DEFSQL_##def, \
                              TV_REQ_##req},

// The by-name path of read, taken when a prefix is given or the row has no column set. With prefix
// "t", the column "id" is looked up as "t.id"; without one, as "id".
#define TV_READ_FIELD(name, sqlname, ctype, nul, def, req) \
    out.name = ::tavrin::data::readColumn<TV_TYPE_##nul(ctype)>(                                     \
        row, p.isEmpty() ? QString(QStringLiteral(sqlname)) : QString(p + QStringLiteral(sqlname)), tableName);

// Three columns expand to 0 +1 +1 +1, a constant expression, which the template argument of
// ColumnPlaces requires.
#define TV_COUNT_FIELD(name, sqlname, ctype, nul, def, req) +1

// The empty u"" joins the adjacent plain literal and makes it UTF-16, so sqlname must be a string
// literal and not a variable.
#define TV_PLACE_FIELD(name, sqlname, ctype, nul, def, req) u"" sqlname,

// The place list is built from the same column list, so field counts through it in step. The
// increment sits in the share call: without that call, each later column would read the first
// column's place.
#define TV_READ_FIELD_AT(name, sqlname, ctype, nul, def, req)                                       \
    out.name = ::tavrin::data::readColumnValue<TV_TYPE_##nul(ctype)>(places.value(row, field),       \
                                                                     QStringLiteral(sqlname), tableName); \
    places.share(field++, out.name);

// Runs for every column whatever it holds and leaves null handling to appendRowColumn, whereas the
// companion version itself skips absent fields.
#define TV_ROW_TO_COLUMN(name, sqlname, ctype, nul, def, req) \
    ::tavrin::data::appendRowColumn(out, QStringLiteral(sqlname), name);

// Each column adds one test, and the first match returns. An empty optional still goes through the
// codec, which keeps nullopt as the sign of an unknown column.
#define TV_STORED_VALUE(name, sqlname, ctype, nul, def, req) \
    if (column == u"" sqlname)                                  \
        return ::tavrin::data::SqlCodec<TV_TYPE_##nul(ctype)>::to(name);

// Here name is the member being set. A list field therefore cannot be called column, value or
// another local of these bodies, because the local would hide the member.
#define TV_SET_STORED(name, sqlname, ctype, nul, def, req)                                            \
    if (column == u"" sqlname) {                                                                      \
        name = ::tavrin::data::readColumnValue<TV_TYPE_##nul(ctype)>(&value, column, tableName);       \
        return true;                                                                                   \
    }

// For columns id, title, done, asking for "title" fails the first test, raises the count to 1 and
// returns 1. An unknown name passes all the tests and reaches the -1 after them.
#define TV_STORED_PLACE(name, sqlname, ctype, nul, def, req) \
    if (column == u"" sqlname)                                  \
        return tvCount;                                         \
    ++tvCount;

// The count rises in every failed test, giving the same numbering as storedPlace. A place of -1
// equals no count, so an unchecked result of storedPlace simply yields nullopt. A place is valid
// for its own row type alone.
#define TV_STORED_VALUE_AT(name, sqlname, ctype, nul, def, req) \
    if (tvWanted == tvCount++)                                   \
        return ::tavrin::data::SqlCodec<TV_TYPE_##nul(ctype)>::to(name);

// The column name comes from the list, as the caller passes just a number. An out-of-range place
// changes nothing and returns false.
#define TV_SET_STORED_AT(name, sqlname, ctype, nul, def, req)                                                 \
    if (tvWanted == tvCount++) {                                                                              \
        name = ::tavrin::data::readColumnValue<TV_TYPE_##nul(ctype)>(&value, u"" sqlname, tableName);              \
        return true;                                                                                          \
    }

// Assigns every field, including empty optionals and untouched defaults, so the companion receives
// the whole row and not a set of differences.
#define TV_ROW_TO_COMPANION(name, sqlname, ctype, nul, def, req) out.name = name;

// An absent field adds no entry, so a companion with just a title set gives one column. A field
// present with an empty optional does add an entry, which is how a null can be stored on purpose.
#define TV_COMPANION_TO_COLUMN(name, sqlname, ctype, nul, def, req) \
    if (name.present())                                        \
        out.append({QStringLiteral(sqlname), ::tavrin::data::SqlCodec<TV_TYPE_##nul(ctype)>::to(name.value())});

// A NOT NULL field cannot hold null by its type, so only missing required
// columns can be reported.
#define TV_COMPANION_CHECK(name, sqlname, ctype, nul, def, req)            \
    if (!name.present() && inserting && TV_REQ_##req)                 \
        out.append({QStringLiteral(#name), QStringLiteral("missing")});

// Secrecy is looked up by the C++ field name, not the SQL name, so renaming a field can change
// whether its value is printed. The codec is not called for a hidden field.
#define TV_DESCRIBE_FIELD(name, sqlname, ctype, nul, def, req)                                  \
    parts.append(QStringLiteral(#name ": ") +                                              \
                 (::tavrin::data::isSecretField(tableName, QStringLiteral(#name))          \
                      ? QStringLiteral("<hidden>")                                          \
                      : ::tavrin::data::SqlCodec<TV_TYPE_##nul(ctype)>::describe(name)));

// Presence is tested first, so value() is never read from an absent field. A secret field still
// shows whether it was set, but not its content. The body adds a fixed rowid entry after the
// listed columns.
#define TV_DESCRIBE_PRESENT(name, sqlname, ctype, nul, def, req)                                         \
    parts.append(QStringLiteral(#name ": ") +                                                       \
                 (!name.present() ? QStringLiteral("Value.absent()")                                 \
                  : ::tavrin::data::isSecretField(tableName, QStringLiteral(#name))                  \
                      ? QStringLiteral("Value(<hidden>)")                                            \
                      : QStringLiteral("Value(") +                                                   \
                            ::tavrin::data::SqlCodec<TV_TYPE_##nul(ctype)>::describe(name.value()) + \
                            QStringLiteral(")")));

// Each result is the seed for the next field, so reordering the list can change a row's hash.
// Hashing draws on the same fields that operator== compares.
#define TV_HASH_FIELD(name, sqlname, ctype, nul, def, req) seed = ::tavrin::data::hashField(seed, row.name);

// Arguments after SqlName become the string list held by TableDef. That description is built on
// the first call of table() and shared afterwards. In read, an unprefixed row with a column set
// uses cached places, looked up again when row.columns() differs from the cached set: rows
// alternating between sets A, B, A cost three lookups. The cache is per thread and per row type,
// so it needs no lock. Places must be filled before the fields are read, and shareWithinRow runs
// last because it takes the completed row.
#define TV_DEFINE_TABLE(RowT, CompanionT, SqlName, ...)                                                 \
    const ::tavrin::data::TableDef& RowT::table()                                                     \
    {                                                                                                 \
        static const ::tavrin::data::TableDef def{QStringLiteral(SqlName),                           \
                                                  {TV_COLUMNS_OF_##RowT(TV_COLUMN_DEF)},               \
                                                  QStringList{__VA_ARGS__}};                          \
        return def;                                                                                   \
    }                                                                                                 \
    RowT RowT::read(const ::tavrin::sql::Row& row, QStringView prefix)                                 \
    {                                                                                                 \
        static const char* tableName = SqlName;                                                       \
        RowT out;                                                                                      \
        if (!prefix.isEmpty() || !row.columns()) {                                                     \
            const QString p = prefix.isEmpty() ? QString() : prefix.toString() + QLatin1Char('.');    \
            TV_COLUMNS_OF_##RowT(TV_READ_FIELD) return out;                                            \
        }                                                                                             \
        thread_local ::tavrin::data::ColumnPlaces<0 TV_COLUMNS_OF_##RowT(TV_COUNT_FIELD)> places;      \
        int field = 0;                                                                                \
        if (places.columns != row.columns())                                                          \
            places.place(row.columns(), {TV_COLUMNS_OF_##RowT(TV_PLACE_FIELD)});                       \
        TV_COLUMNS_OF_##RowT(TV_READ_FIELD_AT)::tavrin::data::shareWithinRow(out);                     \
        return out;                                                                                   \
    }                                                                                                 \
    ::tavrin::data::ColumnValues RowT::toColumns() const                                              \
    {                                                                                                 \
        ::tavrin::data::ColumnValues out;                                                             \
        TV_COLUMNS_OF_##RowT(TV_ROW_TO_COLUMN) return out;                                             \
    }                                                                                                 \
    std::optional<::tavrin::sql::Value> RowT::storedValue(QStringView column) const                  \
    {                                                                                                 \
        TV_COLUMNS_OF_##RowT(TV_STORED_VALUE) return std::nullopt;                                     \
    }                                                                                                 \
    bool RowT::setStored(QStringView column, const ::tavrin::sql::Value& value)                       \
    {                                                                                                 \
        static const char* tableName = SqlName;                                                       \
        TV_COLUMNS_OF_##RowT(TV_SET_STORED) return false;                                              \
    }                                                                                                 \
    int RowT::storedPlace(QStringView column)                                                         \
    {                                                                                                 \
        int tvCount = 0;                                                                              \
        TV_COLUMNS_OF_##RowT(TV_STORED_PLACE) return -1;                                               \
    }                                                                                                 \
    std::optional<::tavrin::sql::Value> RowT::storedValueAt(int tvWanted) const                      \
    {                                                                                                 \
        int tvCount = 0;                                                                              \
        TV_COLUMNS_OF_##RowT(TV_STORED_VALUE_AT) return std::nullopt;                                  \
    }                                                                                                 \
    bool RowT::setStoredAt(int tvWanted, const ::tavrin::sql::Value& value)                           \
    {                                                                                                 \
        static const char* tableName = SqlName;                                                       \
        int tvCount = 0;                                                                              \
        TV_COLUMNS_OF_##RowT(TV_SET_STORED_AT) return false;                                           \
    }                                                                                                 \
    CompanionT RowT::toCompanion() const                                                                \
    {                                                                                                 \
        CompanionT out;                                                                                \
        TV_COLUMNS_OF_##RowT(TV_ROW_TO_COMPANION) return out;                                          \
    }                                                                                                 \
    QString RowT::toString() const                                                                     \
    {                                                                                                 \
        static const QString tableName = QStringLiteral(SqlName);                                     \
        QStringList parts;                                                                            \
        TV_COLUMNS_OF_##RowT(TV_DESCRIBE_FIELD) return QStringLiteral(#RowT "(") +                      \
            parts.join(QStringLiteral(", ")) + QStringLiteral(")");                                   \
    }                                                                                                 \
    ::tavrin::data::ColumnValues CompanionT::toColumns() const                                        \
    {                                                                                                 \
        ::tavrin::data::ColumnValues out;                                                             \
        TV_COLUMNS_OF_##RowT(TV_COMPANION_TO_COLUMN) return out;                                       \
    }                                                                                                 \
    QList<::tavrin::data::IntegrityReport> CompanionT::check(bool inserting) const                    \
    {                                                                                                 \
        QList<::tavrin::data::IntegrityReport> out;                                                   \
        TV_COLUMNS_OF_##RowT(TV_COMPANION_CHECK) return out;                                           \
    }                                                                                                 \
    QString CompanionT::toString() const                                                               \
    {                                                                                                 \
        static const QString tableName = QStringLiteral(SqlName);                                     \
        QStringList parts;                                                                            \
        TV_COLUMNS_OF_##RowT(TV_DESCRIBE_PRESENT) parts.append(QStringLiteral("rowid: Value.absent()")); \
        return QStringLiteral(#CompanionT "(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")"); \
    }                                                                                                 \
    size_t qHash(const RowT& row, size_t seed)                                                         \
    {                                                                                                 \
        TV_COLUMNS_OF_##RowT(TV_HASH_FIELD) return seed;                                               \
    }
