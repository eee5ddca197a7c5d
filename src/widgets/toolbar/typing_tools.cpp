/*
 * Adds up to three runs of text formatting buttons to a toolbar: inline markers, line kinds and
 * heading sizes. Each run is a constant table that addRun turns into icons, with taps made from
 * one of the controller's callbacks. The taps hold copies of the callback and its argument, so
 * they do not refer back to the controller.
 */
#include "widgets/toolbar/toolbar_groups.h"

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

struct TypingTool {
    const char* key;
    const char* tooltip;
    Glyph glyph;
    const char* text; // the marker or line kind; none for a size
    int size;
};

constexpr TypingTool kInline[] = {
    {"bold", "Bold", Glyph::formatBold, "**", 0},
    {"italic", "Italic", Glyph::formatItalic, "*", 0},
    {"strike", "Strikethrough", Glyph::strikethrough, "~~", 0},
    {"highlight", "Highlight", Glyph::colorFill, "==", 0},
    {"code", "Code", Glyph::code, "`", 0},
};
constexpr TypingTool kLineKinds[] = {
    {"bullet", "Bullet list", Glyph::bullets, "bullet", 0},
    {"number", "Numbered list", Glyph::numbered, "number", 0},
    {"todo", "Checklist", Glyph::checklist, "todo", 0},
    {"quote", "Quote", Glyph::quote, "quote", 0},
};
constexpr TypingTool kSizes[] = {
    {"h1", "Large heading", Glyph::title, nullptr, 1},
    {"h2", "Medium heading", Glyph::textFields, nullptr, 2},
    {"h3", "Small heading", Glyph::textFormat, nullptr, 3},
    {"h0", "Normal text size", Glyph::clearFormat, nullptr, 0},
};

// Puts 2 between icons and nothing before the first. Keys get a prefix, so "bold" becomes
// "typing:bold". tapFor is called at once, while the table entry is at hand.
template <typename Run, typename Tap>
void addRun(ToolbarBuild& build, const Run& run, Tap tapFor)
{
    bool first = true;
    for (const TypingTool& tool : run) {
        if (!first)
            build.gap(2);
        first = false;
        build.icon(s("typing:") + s(tool.key), {iconGlyph(tool.glyph), s(tool.tooltip), tapFor(tool)});
    }
}

} // namespace

void buildTypingTools(ToolbarBuild& build, const state::DescriptionFormatController& controller)
{
    addRun(build, kInline, [&](const TypingTool& tool) -> std::function<void()> {
        // The callback is tested at tap time, so these icons stay enabled without one and a tap
        // then does nothing.
        return [wrap = controller.wrapSelection, marker = s(tool.text)] {
            if (wrap)
                wrap(marker);
        };
    });
    // Without the callback the whole run is left out, its leading gap included.
    if (controller.toggleLinePrefix) {
        build.gap(6);
        addRun(build, kLineKinds, [&](const TypingTool& tool) -> std::function<void()> {
            return [prefix = controller.toggleLinePrefix, kind = s(tool.text)] { prefix(kind); };
        });
    }
    if (controller.setLineSize) {
        build.gap(6);
        addRun(build, kSizes, [&](const TypingTool& tool) -> std::function<void()> {
            return [size = controller.setLineSize, level = tool.size] { size(level); };
        });
    }
}

} // namespace tavrin::widgets
