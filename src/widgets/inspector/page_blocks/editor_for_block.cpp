/*
 * Turns a block's kind into the widget that shows it, and lets a widget inside a page find that
 * page's contents. Kinds that place a fixed section go to the caller's builder, and the rest are
 * constructed here with the given parent, which then owns them. Block, callback, task and page are
 * handed on as each editor needs them. The page lookup runs the other way, climbing from a widget
 * through its parents to the nearest host.
 */
#include "widgets/inspector/page_blocks/editor_for_block.h"

#include "widgets/inspector/page_blocks/chart_editor.h"
#include "widgets/inspector/page_blocks/contents_editor.h"
#include "widgets/inspector/page_blocks/countdown_editor.h"
#include "widgets/inspector/page_blocks/equation_editor.h"
#include "widgets/inspector/page_blocks/file_editors.h"
#include "widgets/inspector/page_blocks/group_editors.h"
#include "widgets/inspector/page_blocks/link_editors.h"
#include "widgets/inspector/page_blocks/list_editors.h"
#include "widgets/inspector/page_blocks/profile_editor.h"
#include "widgets/inspector/page_blocks/question_editor.h"
#include "widgets/inspector/page_blocks/signature_editors.h"
#include "widgets/inspector/page_blocks/synced_editor.h"
#include "widgets/inspector/page_blocks/table_editor.h"
#include "widgets/inspector/page_blocks/text_editors.h"

namespace tavrin::widgets::page_blocks {

using models::PageBlockKind;

// The climb starts at the widget itself, so a host passed in finds its own contents. The cast is
// dynamic because PageContentsHost is no QWidget. The result points at what the host returned by
// reference; the caller does not own it.
const PageContents* pageContentsHostOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* host = dynamic_cast<const PageContentsHost*>(w))
            return &host->pageContents();
    return nullptr;
}

// Returns a list by value, so unlike the pointer above it does not depend on the host staying
// alive.
Blocks pageContentsOf(const QWidget* widget)
{
    const PageContents* contents = pageContentsHostOf(widget);
    return contents ? contents->blocks : Blocks();
}

QWidget* editorForBlock(const models::PageBlock& block, const BlockChanged& onChanged, const PartBuilder& partBuilder,
                        const std::optional<BlockTreeControls>& controls, const QString& taskId, int page,
                        QWidget* parent)
{
    // Placement kinds leave here whatever the builder gives, so a missing builder or a null view
    // means null and does not fall through to the switch.
    if (models::PageBlockKindX::isPlacement(block.kind)) {
        QWidget* view = partBuilder ? partBuilder(block.kind) : nullptr;
        // Changing the parent hides a widget in Qt, so a view that was already visible needs
        // show() again from the caller.
        if (view)
            view->setParent(parent);
        return view;
    }
    // There is no default case, so a compiler that warns about unhandled enum values can point at
    // a new kind left out here.
    switch (block.kind) {
    // Several kinds share one class: heading, subtitle, callout and quote get the same editor,
    // which has the block and with it the kind.
    case PageBlockKind::heading: return new TitledTextEditor(block, onChanged, taskId, page, parent);
    case PageBlockKind::subtitle: return new TitledTextEditor(block, onChanged, taskId, page, parent);
    case PageBlockKind::text: return new TextEditor(block, onChanged, taskId, page, parent);
    case PageBlockKind::checklist: return new ChecklistBlockEditor(block, onChanged, parent);
    case PageBlockKind::links: return new LinesEditor(block, onChanged, parent);
    case PageBlockKind::code: return new CodeEditor(block, onChanged, taskId, page, parent);
    case PageBlockKind::table: return new TableEditor(block, onChanged, parent);
    case PageBlockKind::chart: return new ChartEditor(block, onChanged, parent);
    case PageBlockKind::callout: return new TitledTextEditor(block, onChanged, taskId, page, parent);
    case PageBlockKind::quote: return new TitledTextEditor(block, onChanged, taskId, page, parent);
    case PageBlockKind::divider: return new DividerBlock(parent);
    case PageBlockKind::question: return new QuestionEditor(block, onChanged, parent);
    case PageBlockKind::spacer: return new SpacerBlock(block, parent);
    case PageBlockKind::image: return new ImageBlockEditor(block, onChanged, parent);
    case PageBlockKind::bullets: return new LinesEditor(block, onChanged, parent);
    case PageBlockKind::numbered: return new LinesEditor(block, onChanged, parent);
    case PageBlockKind::chartLine: return new ChartEditor(block, onChanged, parent);
    case PageBlockKind::chartPie: return new ChartEditor(block, onChanged, parent);
    case PageBlockKind::progress: return new ChartEditor(block, onChanged, parent);
    case PageBlockKind::signature: return new SignatureLine(block, onChanged, parent);
    case PageBlockKind::signatureDrawn: return new SignaturePad(block, onChanged, parent);
    // The contents list gets no change callback, just a way to select a block. Without controls
    // that is a default-made SelectBlock.
    case PageBlockKind::tableOfContents: return new TableOfContentsEditor(controls ? controls->select : SelectBlock(), parent);
    case PageBlockKind::pageTitle:
    case PageBlockKind::pageNotes:
    case PageBlockKind::pageChecklist:
    case PageBlockKind::pageCanvas:
    case PageBlockKind::pageBoard:
    case PageBlockKind::pageVoice:
    case PageBlockKind::pageAttachments: return nullptr; // placed above, by the part builder
    // Frame and toggle also take the builder and the tree controls, which the editors of the
    // blocks inside them need in turn.
    case PageBlockKind::frame: return new FrameEditor(block, onChanged, partBuilder, controls, taskId, page, parent);
    case PageBlockKind::toggle: return new ToggleEditor(block, onChanged, partBuilder, controls, taskId, page, parent);
    case PageBlockKind::button: return new ButtonEditor(block, onChanged, parent);
    case PageBlockKind::gallery: return new GalleryEditor(block, onChanged, parent);
    case PageBlockKind::file: return new FileEditor(block, onChanged, parent);
    case PageBlockKind::voiceClip: return new VoiceClipEditor(block, onChanged, parent);
    case PageBlockKind::synced: return new SyncedBlockEditor(block, onChanged, parent);
    case PageBlockKind::equation: return new EquationEditor(block, onChanged, parent);
    case PageBlockKind::embed: return new EmbedEditor(block, onChanged, parent);
    case PageBlockKind::profile: return new ProfileEditor(block, onChanged, parent);
    case PageBlockKind::stats: return new ChartEditor(block, onChanged, parent);
    case PageBlockKind::countdown: return new CountdownEditor(block, onChanged, parent);
    }
    // Reached by a kind value that matches no case; callers have to accept null.
    return nullptr;
}

} // namespace tavrin::widgets::page_blocks
