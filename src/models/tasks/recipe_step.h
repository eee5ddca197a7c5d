#pragma once

// One step of a recipe: a small edit that a recipe applies to a task.

#include "models/tasks/task_records.h"
#include "platform/text/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

enum class RecipeStepKind { addTag, removeTag, setPriority, unschedule, clearAttachments };

QString toName(RecipeStepKind value);
QString toDebugText(RecipeStepKind value);

namespace RecipeStepKindX {
// Exact name; anything else, or no text, is nothing.
std::optional<RecipeStepKind> parse(const QString& name);
std::optional<RecipeStepKind> parse(const std::optional<QString>& name);
} // namespace RecipeStepKindX

struct RecipeStep {
    RecipeStepKind kind = RecipeStepKind::unschedule;
    std::optional<QString> tag;           // addTag, removeTag
    std::optional<TaskPriority> priority; // setPriority

    bool operator==(const RecipeStep&) const = default;

    // Nothing for a value that is not an object, an unknown kind, a tag step
    // without a non-empty text tag, or a priority step without an exact
    // priority name. The tag is kept as written.
    static std::optional<RecipeStep> fromJson(const json::Json& value);
    // {"k": kind, "t": tag, "p": priority}, "t" and "p" only when set.
    json::Json toJson() const;
    // "Add #tag", "Remove #tag", "Set priority to High priority",
    // "Move to the tray", "Clear attachments".
    QString describe() const;
};

// Tolerant: unreadable text gives no steps and unreadable entries are
// dropped.
QList<RecipeStep> decodeSteps(const QString& text);
QString encodeSteps(const QList<RecipeStep>& steps);

} // namespace tavrin::models
