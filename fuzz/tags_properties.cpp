// Tag and property readers: the stored columns read or (properties only)
// fail with a FormatError, the normal forms are stable, and what is read
// writes back to text that reads the same. The first byte picks the reader.
#include "fuzz_support.h"

#include "models/tasks/tags_properties.h"
#include "platform/base/errors.h"

using namespace tavrin;
using namespace tavrin::models;

namespace {

void tags(const QString& input)
{
    const QStringList read = TaskTag::decode(input);
    fuzz::check(TaskTag::decode(TaskTag::encode(read)) == TaskTag::clean(read), "tags read back differently", input);
    const QStringList typed = TaskTag::parseInput(input);
    fuzz::check(TaskTag::clean(typed) == typed, "typed tags are not clean", input);
    const QString once = TaskTag::normalize(input);
    fuzz::check(once.size() <= TaskTag::kMaxLength, "tag too long", input);
    fuzz::check(TaskTag::normalize(once) == once, "tag form not stable", input);
}

void properties(const QString& input)
{
    QList<TaskProperty> read;
    try {
        read = TaskProperty::decode(input);
    } catch (const FormatError&) {
        return;
    }
    const auto clean = TaskProperty::clean(read);
    fuzz::check(TaskProperty::decode(TaskProperty::encode(read)) == clean, "properties read back differently", input);
    QStringList values;
    for (const TaskProperty& p : clean)
        values.append(p.value);
    (void)inferPropertyKind(values);
}

void names(const QString& input)
{
    const QString once = TaskProperty::normalizeName(input);
    fuzz::check(once.size() <= TaskProperty::kMaxNameLength, "name too long", input);
    fuzz::check(TaskProperty::normalizeName(once) == once, "name form not stable", input);
    (void)readsAsNumber(input);
    (void)inferPropertyKind(input.split(QLatin1Char('\n')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QString input = fuzz::text(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: tags(input); break;
    case 1: properties(input); break;
    default: names(input); break;
    }
    return 0;
}
