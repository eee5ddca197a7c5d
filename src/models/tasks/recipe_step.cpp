/*
 * Turns recipe steps into JSON and back, and into short labels. decodeSteps parses a text as an
 * array and hands each element to RecipeStep::fromJson, which finds the kind by name and then
 * reads only the argument that kind needs; encodeSteps goes the other way through toJson. Reading
 * is strict for a step but lenient for the list: a step that does not read is dropped and the
 * others stay.
 */
#include "models/tasks/recipe_step.h"

#include "models/tasks/task_name_table.h"

namespace tavrin::models {

using json::Json;

namespace {

// These names are what "k" holds in encoded steps, so changing one makes steps written under the
// old name unreadable.
const detail::NameTable<RecipeStepKind, 5> kStepKinds{
    "RecipeStepKind", {"addTag", "removeTag", "setPriority", "unschedule", "clearAttachments"}};

} // namespace

QString toName(RecipeStepKind value) { return kStepKinds.name(value); }
QString toDebugText(RecipeStepKind value) { return kStepKinds.debugText(value); }

namespace RecipeStepKindX {

std::optional<RecipeStepKind> parse(const QString& name) { return kStepKinds.find(name); }

std::optional<RecipeStepKind> parse(const std::optional<QString>& name)
{
    // A missing "k" thus ends like an unknown kind: no step.
    return name ? parse(*name) : std::nullopt;
}

} // namespace RecipeStepKindX

std::optional<RecipeStep> RecipeStep::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<RecipeStepKind> kind = RecipeStepKindX::parse(json::stringAt(value, "k"));
    if (!kind)
        return std::nullopt;
    // Keys the kind does not use are ignored: a setPriority that also has a "t" comes back with
    // tag unset.
    RecipeStep step{*kind, std::nullopt, std::nullopt};
    switch (*kind) {
    case RecipeStepKind::addTag:
    case RecipeStepKind::removeTag: {
        std::optional<QString> tag = json::stringAt(value, "t");
        if (!tag || tag->isEmpty())
            return std::nullopt;
        step.tag = std::move(tag);
        break;
    }
    case RecipeStepKind::setPriority: {
        // Exact names only: the tolerant fallback to none would turn an
        // unknown priority into a step that clears the priority.
        const std::optional<QString> name = json::stringAt(value, "p");
        if (!name)
            return std::nullopt;
        step.priority = TaskPriorityX::tryFromName(*name);
        if (!step.priority)
            return std::nullopt;
        break;
    }
    case RecipeStepKind::unschedule:
    case RecipeStepKind::clearAttachments:
        break;
    }
    return step;
}

Json RecipeStep::toJson() const
{
    Json out = Json::object();
    out["k"] = json::fromQString(toName(kind));
    if (tag)
        out["t"] = json::fromQString(*tag);
    if (priority)
        out["p"] = json::fromQString(toName(*priority));
    return out;
}

QString RecipeStep::describe() const
{
    switch (kind) {
    case RecipeStepKind::addTag: return QStringLiteral("Add #") + tag.value_or(QString());
    case RecipeStepKind::removeTag: return QStringLiteral("Remove #") + tag.value_or(QString());
    case RecipeStepKind::setPriority:
        return QStringLiteral("Set priority to ") + TaskPriorityX::label(priority.value_or(TaskPriority::none));
    case RecipeStepKind::unschedule: return QStringLiteral("Move to the tray");
    case RecipeStepKind::clearAttachments: return QStringLiteral("Clear attachments");
    }
    return QString();
}

QList<RecipeStep> decodeSteps(const QString& text)
{
    if (text.isEmpty())
        return {};
    const std::optional<Json> value = json::tryParse(text);
    // Empty, malformed and non-array texts give the same empty list, so a caller cannot tell them
    // apart.
    if (!value || !value->is_array())
        return {};
    QList<RecipeStep> out;
    for (const Json& element : *value) {
        // Order is kept: with an unknown kind in the second of three elements, the first and third
        // come out as two steps.
        if (auto step = RecipeStep::fromJson(element))
            out.append(std::move(*step));
    }
    return out;
}

QString encodeSteps(const QList<RecipeStep>& steps)
{
    Json array = Json::array();
    for (const RecipeStep& step : steps)
        array.push_back(step.toJson());
    return json::writeQ(array);
}

} // namespace tavrin::models
