#include "models/tasks/property_schema.h"

#include "data/tables.h"
#include "platform/base/errors.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace tavrin::models {

using data::TaskBlock;

namespace {

bool unitsLess(const QString& a, const QString& b)
{
    // Through views: QString::utf16() would rewrite a literal in place.
    const QStringView x(a), y(b);
    return std::lexicographical_compare(x.utf16(), x.utf16() + x.size(), y.utf16(), y.utf16() + y.size());
}

// Most used first, equal counts in code-unit order.
template <typename CountOf>
void sortByUse(QStringList& values, CountOf countOf)
{
    std::sort(values.begin(), values.end(), [&countOf](const QString& a, const QString& b) {
        const int ca = countOf(a);
        const int cb = countOf(b);
        return ca != cb ? ca > cb : unitsLess(a, b);
    });
}

QStringList optionsByUse(const QStringList& values)
{
    QHash<QString, int> counts;
    QStringList distinct;
    for (const QString& raw : values) {
        const QString value = raw.trimmed();
        if (value.isEmpty())
            continue;
        int& count = counts[value];
        if (count++ == 0)
            distinct.append(value);
    }
    sortByUse(distinct, [&counts](const QString& v) { return counts.value(v); });
    return distinct;
}

// One property of a task as the schema counts it.
struct Counted {
    QString name;   // normal form, never empty
    QString value;  // trimmed
    bool firstOfName = true;  // not an earlier property of the same task
};
using CountedList = QList<Counted>;

// The store keeps "[]" for none.
bool holdsAny(const TaskBlock& task)
{
    const QString& text = task.propertiesJson;
    return text.size() > 2 || (!text.isEmpty() && text != QLatin1String("[]"));
}

// A task whose properties cannot be read holds none.
CountedList countedIn(const QString& text)
{
    QList<TaskProperty> properties;
    try {
        properties = TaskProperty::decode(text);
    } catch (const FormatError&) {
        return {};
    }
    CountedList out;
    out.reserve(properties.size());
    for (const TaskProperty& p : properties) {
        QString name = TaskProperty::normalizeName(p.name);
        if (name.isEmpty())
            continue;
        const bool first = std::none_of(out.cbegin(), out.cend(), [&name](const Counted& c) { return c.name == name; });
        out.append({std::move(name), p.value.trimmed(), first});
    }
    return out;
}

// The values one name takes across tasks, as counts of what kind inference
// asks of them: a value added or taken away costs its own tests once, never
// the name's other values.
class ValueCounts {
public:
    // False when a value taken away is not there.
    bool add(const QString& value, int by)
    {
        auto it = m_values.find(value);
        if (it == m_values.end()) {
            if (by < 0)
                return false;
            it = m_values.insert(value, Value{0, propertyValueTests(value), value.toLower()});
        } else if (it->count + by < 0) {
            return false;
        }
        const PropertyValueTests t = it->tests;
        const QString lower = it->lower;
        if ((it->count += by) == 0)
            m_values.erase(it);
        m_all += by;
        m_check += t.checkWord ? by : 0;
        if (value.isEmpty())
            return true;
        m_filled += by;
        m_number += t.number ? by : 0;
        m_date += t.date ? by : 0;
        m_relation += t.relation ? by : 0;
        m_url += t.url ? by : 0;
        auto l = m_lower.find(lower);
        if (l == m_lower.end())
            l = m_lower.insert(lower, 0);
        if ((*l += by) <= 0)
            m_lower.erase(l);
        return true;
    }

    // inferPropertyKind of the values counted.
    PropertyKind kind() const
    {
        if (m_filled == 0)
            return PropertyKind::text;
        if (m_check == m_all)
            return PropertyKind::checkbox;
        if (m_number == m_filled)
            return PropertyKind::number;
        if (m_date == m_filled)
            return PropertyKind::date;
        if (m_relation == m_filled)
            return PropertyKind::relation;
        if (m_url == m_filled)
            return PropertyKind::url;
        const qsizetype distinct = m_lower.size();
        return distinct <= 12 && distinct < m_filled ? PropertyKind::select : PropertyKind::text;
    }

    QStringList options() const
    {
        QStringList out;
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            if (!it.key().isEmpty())
                out.append(it.key());
        sortByUse(out, [this](const QString& v) { return m_values.value(v).count; });
        return out;
    }

private:
    struct Value {
        int count = 0;
        PropertyValueTests tests;
        QString lower;
    };
    QHash<QString, Value> m_values;  // trimmed, blanks too
    QHash<QString, int> m_lower;     // the non-blank ones in lower case
    int m_all = 0;
    int m_filled = 0;
    int m_check = 0;
    int m_number = 0;
    int m_date = 0;
    int m_relation = 0;
    int m_url = 0;
};

// Its kind, and its options when a select. The schema's maps are written
// only when they change: a schema handed out shares them.
void setKind(PropertySchema& schema, const QString& name, const ValueCounts& values)
{
    const PropertyKind kind = values.kind();
    if (auto it = schema.kinds.constFind(name); it == schema.kinds.cend() || *it != kind)
        schema.kinds.insert(name, kind);
    if (kind != PropertyKind::select) {
        if (schema.options.contains(name))
            schema.options.remove(name);
        return;
    }
    QStringList options = values.options();
    if (auto it = schema.options.constFind(name); it == schema.options.cend() || *it != options)
        schema.options.insert(name, std::move(options));
}

bool ascendingBelow(std::span<const qsizetype> places, qsizetype size)
{
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i] < 0 || places[i] >= size || (i > 0 && places[i] <= places[i - 1]))
            return false;
    return true;
}

} // namespace

std::optional<PropertyKind> PropertySchema::kindOf(QStringView name) const
{
    const auto it = kinds.constFind(TaskProperty::normalizeName(name));
    if (it == kinds.cend())
        return std::nullopt;
    return *it;
}

QStringList PropertySchema::optionsOf(QStringView name) const
{
    return options.value(TaskProperty::normalizeName(name));
}

QStringList PropertySchema::groupableNames() const
{
    QStringList out;
    for (const QString& name : names) {
        const PropertyKind kind = kinds.value(name, PropertyKind::text);
        if (kind == PropertyKind::select || kind == PropertyKind::checkbox)
            out.append(name);
    }
    std::sort(out.begin(), out.end(), unitsLess);
    return out;
}

PropertySchema PropertySchema::from(const QList<QList<TaskProperty>>& propertiesPerTask)
{
    PropertySchema schema;
    QHash<QString, QStringList> valuesByName;
    for (const QList<TaskProperty>& properties : propertiesPerTask) {
        for (const TaskProperty& property : properties) {
            const QString name = TaskProperty::normalizeName(property.name);
            if (name.isEmpty())
                continue;
            auto it = valuesByName.find(name);
            if (it == valuesByName.end()) {
                schema.names.append(name);
                it = valuesByName.insert(name, {});
            }
            it->append(property.value);
        }
    }
    for (const QString& name : schema.names) {
        const QStringList& values = valuesByName[name];
        const PropertyKind kind = inferPropertyKind(values);
        schema.kinds.insert(name, kind);
        if (kind == PropertyKind::select)
            schema.options.insert(name, optionsByUse(values));
    }
    return schema;
}

// ---- kept from list to list ----

struct PropertySchemaBuilder::State {
    struct Held {
        int rows = 0;
        CountedList counted;
    };
    struct Name {
        ValueCounts values;
        int holders = 0;       // tasks holding it
        qsizetype first = 0;   // the place of the first of them in the list
        qsizetype at = 0;      // the name's place among that task's properties
    };

    // The properties texts of the list's rows, each with how many rows hold it.
    QHash<QString, Held> texts;
    QHash<QString, Name> names;
    PropertySchema schema;  // names ordered by (first, at)
    qsizetype size = 0;     // of the list given last
    bool valid = false;

    // A text's properties, from now, else before, else decoded; counted
    // once more in now.
    static CountedList hold(QHash<QString, Held>& now, const QHash<QString, Held>& before, const QString& text)
    {
        Held& held = now[text];
        if (held.rows++ == 0) {
            const auto old = &now == &before ? before.cend() : before.constFind(text);
            held.counted = old != before.cend() ? old->counted : countedIn(text);
        }
        return held.counted;
    }

    void readWhole(const data::SharedRows<TaskBlock>& tasks);
    bool follow(const data::SharedRows<TaskBlock>& tasks, const Delta& delta);
    void shift(const Delta& delta);
    bool firstHolder(const data::SharedRows<TaskBlock>& tasks, const QString& name, qsizetype from, qsizetype to,
                     std::optional<std::pair<qsizetype, qsizetype>>& found) const;
};

void PropertySchemaBuilder::State::readWhole(const data::SharedRows<TaskBlock>& tasks)
{
    valid = false;
    QHash<QString, Held> held;
    QHash<QString, Name> named;
    PropertySchema out;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (!holdsAny(tasks[i]))
            continue;
        const CountedList counted = hold(held, texts, tasks[i].propertiesJson);
        for (qsizetype j = 0; j < counted.size(); ++j) {
            const Counted& c = counted[j];
            auto it = named.find(c.name);
            if (it == named.end()) {
                it = named.insert(c.name, Name{});
                it->first = i;
                it->at = j;
                out.names.append(c.name);
            }
            it->values.add(c.value, 1);
            it->holders += c.firstOfName ? 1 : 0;
        }
    }
    for (const QString& name : std::as_const(out.names))
        setKind(out, name, named[name].values);
    texts = std::move(held);
    names = std::move(named);
    schema = std::move(out);
    size = tasks.size();
    valid = true;
}

// Each name's first holder from its place in the list before to its place
// in this one; where that row left, the place of the next row kept. The
// names are in the order of those places, so one walk does them all.
void PropertySchemaBuilder::State::shift(const Delta& d)
{
    if (std::equal(d.left.begin(), d.left.end(), d.read.begin(), d.read.end()))
        return;  // rows read again in their own places
    size_t left = 0;
    size_t read = 0;
    for (const QString& name : std::as_const(schema.names)) {
        Name& n = *names.find(name);
        while (left < d.left.size() && d.left[left] < n.first)
            ++left;
        const qsizetype kept = n.first - qsizetype(left);  // rows kept before it
        while (read < d.read.size() && d.read[read] <= kept + qsizetype(read))
            ++read;
        n.first = kept + qsizetype(read);
    }
}

// The first row in [from, to) holding the name, and the name's place there.
// False when a row's text is not held (the state does not fit the list).
bool PropertySchemaBuilder::State::firstHolder(const data::SharedRows<TaskBlock>& tasks, const QString& name, qsizetype from,
                                               qsizetype to, std::optional<std::pair<qsizetype, qsizetype>>& found) const
{
    for (qsizetype q = from; q < to; ++q) {
        if (!holdsAny(tasks[q]))
            continue;
        const auto it = texts.constFind(tasks[q].propertiesJson);
        if (it == texts.cend())
            return false;
        for (qsizetype j = 0; j < it->counted.size(); ++j)
            if (it->counted[j].name == name) {
                found = std::pair(q, j);
                return true;
            }
    }
    return true;
}

// False when what the delta names does not add up with what is held; the
// caller then reads the list whole.
bool PropertySchemaBuilder::State::follow(const data::SharedRows<TaskBlock>& tasks, const Delta& d)
{
    valid = false;
    struct Touched {
        bool fresh = false;    // not in the schema before
        bool lost = false;     // its first holder left or was read again
        int readHolders = 0;   // rows read afresh holding it
        qsizetype readFirst = -1;
        qsizetype readAt = 0;
    };
    QHash<QString, Touched> touched;

    // The rows as they were: their first holdings, found before places move.
    std::vector<CountedList> gone(d.left.size());
    for (size_t k = 0; k < d.left.size(); ++k) {
        const TaskBlock& row = (*d.leftRows)[qsizetype(k)];
        if (!holdsAny(row))
            continue;
        const auto text = texts.constFind(row.propertiesJson);
        if (text == texts.cend())
            return false;
        gone[k] = text->counted;
        for (const Counted& c : std::as_const(gone[k])) {
            const auto n = names.constFind(c.name);
            if (n == names.cend())
                return false;
            Touched& t = touched[c.name];
            t.lost = t.lost || n->first == d.left[k];
        }
    }
    shift(d);

    // The rows read afresh, counted in.
    for (qsizetype p : d.read) {
        if (!holdsAny(tasks[p]))
            continue;
        const CountedList counted = hold(texts, texts, tasks[p].propertiesJson);
        for (qsizetype j = 0; j < counted.size(); ++j) {
            const Counted& c = counted[j];
            auto n = names.find(c.name);
            const bool fresh = n == names.end();
            if (fresh)
                n = names.insert(c.name, Name{});
            n->values.add(c.value, 1);
            Touched& t = touched[c.name];
            t.fresh = t.fresh || fresh;
            if (!c.firstOfName)
                continue;
            ++n->holders;
            if (t.readHolders++ == 0) {
                t.readFirst = p;
                t.readAt = j;
            }
        }
    }
    // And those that left, counted out.
    for (size_t k = 0; k < gone.size(); ++k) {
        for (const Counted& c : std::as_const(gone[k])) {
            Name& n = *names.find(c.name);
            if (!n.values.add(c.value, -1))
                return false;
            n.holders -= c.firstOfName ? 1 : 0;
        }
        const TaskBlock& row = (*d.leftRows)[qsizetype(k)];
        if (!holdsAny(row))
            continue;
        auto text = texts.find(row.propertiesJson);
        if (--text->rows == 0)
            texts.erase(text);
    }

    // Each name the rows hold: its first holder, kind and options.
    bool reorder = false;
    for (auto it = touched.cbegin(); it != touched.cend(); ++it) {
        const QString& name = it.key();
        const Touched& t = *it;
        auto n = names.find(name);
        if (n->holders < 0)
            return false;
        if (n->holders == 0) {
            if (t.readHolders > 0)
                return false;
            names.erase(n);
            schema.kinds.remove(name);
            schema.options.remove(name);
            reorder = true;
            continue;
        }
        if (t.fresh || t.lost) {
            // Rows kept that hold it all come after the place the first
            // holder left, so the first of them is found by a walk from
            // there that stops at it, or at the first row read afresh.
            std::optional<std::pair<qsizetype, qsizetype>> found;
            if (!t.fresh && n->holders > t.readHolders &&
                !firstHolder(tasks, name, n->first, t.readFirst >= 0 ? t.readFirst : tasks.size(), found))
                return false;
            if (!found && t.readFirst < 0)
                return false;
            std::tie(n->first, n->at) = found ? *found : std::pair(t.readFirst, t.readAt);
            reorder = true;
        } else if (t.readFirst >= 0 && t.readFirst < n->first) {
            n->first = t.readFirst;
            n->at = t.readAt;
            reorder = true;
        }
        setKind(schema, name, n->values);
    }
    if (reorder) {
        // The names left alone keep their order; those the rows hold go by
        // their first holders.
        QStringList kept;
        QStringList moved;
        for (const QString& name : std::as_const(schema.names))
            if (!touched.contains(name))
                kept.append(name);
        for (auto it = touched.cbegin(); it != touched.cend(); ++it)
            if (names.contains(it.key()))
                moved.append(it.key());
        const auto before = [this](const QString& a, const QString& b) {
            const Name& x = *names.constFind(a);
            const Name& y = *names.constFind(b);
            return x.first != y.first ? x.first < y.first : x.at < y.at;
        };
        std::sort(moved.begin(), moved.end(), before);
        QStringList order;
        order.reserve(kept.size() + moved.size());
        std::merge(kept.cbegin(), kept.cend(), moved.cbegin(), moved.cend(), std::back_inserter(order), before);
        if (order != schema.names)
            schema.names = std::move(order);
    }
    size = tasks.size();
    valid = true;
    return true;
}

PropertySchemaBuilder::PropertySchemaBuilder() : m(std::make_unique<State>()) {}

PropertySchemaBuilder::~PropertySchemaBuilder() = default;

void PropertySchemaBuilder::update(const data::SharedRows<TaskBlock>& tasks)
{
    m->readWhole(tasks);
}

void PropertySchemaBuilder::update(const data::SharedRows<TaskBlock>& tasks, const Delta& delta)
{
    const bool fits = m->valid && delta.leftRows && delta.leftRows->size() == qsizetype(delta.left.size()) &&
                      ascendingBelow(delta.left, m->size) && ascendingBelow(delta.read, tasks.size()) &&
                      tasks.size() == m->size - qsizetype(delta.left.size()) + qsizetype(delta.read.size());
    if (!fits || !m->follow(tasks, delta))
        m->readWhole(tasks);
}

const PropertySchema& PropertySchemaBuilder::schema() const
{
    return m->schema;
}

} // namespace tavrin::models
