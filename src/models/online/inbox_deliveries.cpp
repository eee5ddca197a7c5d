/*
 * Reads raw inbox items into typed deliveries and words the line that announces them. The prefix
 * of an item's source picks the form or task reading, and a blank title refuses the item, while
 * other bad fields are dropped or left empty. The announcement then groups form responses by form
 * and puts all the tasks into one sentence.
 */
#include "models/online/online_records.h"
#include "models/online/web_api_records.h"

#include <QHash>

#include <cmath>

namespace tavrin::models {

using json::Json;

namespace {

// A payload value trimmed when it is text, else empty.
QString textOf(const Json& payload, std::string_view key)
{
    return json::stringAt(payload, key).value_or(QString()).trimmed();
}

// Fractions are cut off after the range check: 90.7 gives 90, but 0.5 and 1440.5 give none.
// Writing the test as a negated range also refuses NaN, for which each comparison is false.
std::optional<int> minutesOf(const Json& payload)
{
    const Json* value = json::member(payload, "minutes");
    if (!value || !value->is_number())
        return std::nullopt;
    const double minutes = value->get<double>();
    if (!(minutes >= 1 && minutes <= 1440))
        return std::nullopt;
    return int(std::trunc(minutes));
}

QString quoted(const QString& text) { return u'"' + text + u'"'; }

// One name; two or three joined with ", " and a final " and "; four or more
// as the first two and how many more.
QString names(const QStringList& list)
{
    // An empty list gives an empty text here, because value(0) falls back to a default where
    // first() would not be allowed.
    if (list.size() <= 1)
        return list.value(0);
    // Three names give "Ann, Ben and Cy"; four give "Ann, Ben and 2 more".
    if (list.size() <= 3)
        return list.mid(0, list.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + list.last();
    return list.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral(" and ") + QString::number(list.size() - 2)
        + QStringLiteral(" more");
}

} // namespace

std::optional<InboxDelivery> InboxDelivery::from(const InboxItem& item)
{
    const Json& payload = item.payload;
    if (item.source.startsWith(QStringLiteral("form:"))) {
        FormResponse form;
        form.title = textOf(payload, "title");
        if (form.title.isEmpty())
            return std::nullopt;
        form.formTitle = textOf(payload, "formTitle");
        form.target = textOf(payload, "target");
        // The values are optional: without an object here the response is kept with no answers.
        // Answers that are not text are skipped, and the rest are stored untrimmed, which is why
        // properties() trims when it compares.
        if (const Json* values = json::member(payload, "values"); values && values->is_object()) {
            for (const auto& [key, value] : values->items()) {
                if (value.is_string())
                    form.values.append(FormAnswer{QString::fromStdString(key), json::toQString(value)});
            }
        }
        return InboxDelivery{item.id, form};
    }
    if (item.source.startsWith(QStringLiteral("api:"))) {
        ApiTask task;
        task.title = textOf(payload, "title");
        if (task.title.isEmpty())
            return std::nullopt;
        // A missing or unreadable start leaves the task without one rather than refusing the
        // delivery.
        if (const auto start = DateTime::tryParse(textOf(payload, "start")))
            task.start = start->toLocal();
        task.minutes = minutesOf(payload);
        if (const Json* tags = json::member(payload, "tags"); tags && tags->is_array()) {
            for (const Json& tag : *tags) {
                // An entry that is not text becomes empty, so one test drops both it and blank
                // tags.
                const QString text = tag.is_string() ? json::toQString(tag).trimmed() : QString();
                if (!text.isEmpty())
                    task.tags.append(text);
            }
        }
        task.notes = textOf(payload, "notes");
        task.via = textOf(payload, "via");
        return InboxDelivery{item.id, task};
    }
    return std::nullopt;
}

std::optional<QString> InboxDeliveries::arrived(const QList<InboxDelivery>& deliveries)
{
    if (deliveries.isEmpty())
        return std::nullopt;
    // QHash has no dependable order, so the form titles are listed apart in the order they first
    // appear.
    QStringList formOrder;
    QHash<QString, QStringList> respondents;
    QStringList titles;
    QStringList senders;
    for (const InboxDelivery& delivery : deliveries) {
        if (const FormResponse* form = delivery.formResponse()) {
            // Responses without a form title share this wording and so end up in one group.
            const QString title = form->formTitle.isEmpty() ? QStringLiteral("your form") : form->formTitle;
            // Has to run before the append below, whose operator[] creates the entry and would
            // make the title look known.
            if (!respondents.contains(title))
                formOrder.append(title);
            respondents[title].append(form->title);
        } else if (const ApiTask* task = delivery.apiTask()) {
            titles.append(quoted(task->title));
            // Tasks without a label leave the shared sender as it is.
            if (!task->via.isEmpty() && !senders.contains(task->via))
                senders.append(task->via);
        }
    }
    QStringList parts;
    for (const QString& title : formOrder)
        parts.append(names(respondents.value(title)) + QStringLiteral(" filled in ") + title);
    if (!titles.isEmpty()) {
        // A sender is named only when the labelled tasks agree on one; with two different labels
        // the sentence ends at "arrived".
        const QString from = senders.size() == 1 ? QStringLiteral(" from ") + senders.first() : QString();
        parts.append(names(titles) + QStringLiteral(" arrived") + from);
    }
    // A full result reads: Ann and Ben filled in Signup. "Buy milk" arrived from Planner.
    return parts.join(QStringLiteral(". ")) + u'.';
}

} // namespace tavrin::models
