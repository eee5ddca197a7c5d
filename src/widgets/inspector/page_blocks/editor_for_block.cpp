#include "widgets/inspector/page_blocks/editor_for_block.h"

#include "widgets/inspector/page_blocks/chart_editor.h"
#include "widgets/inspector/page_blocks/contents_editor.h"
#include "widgets/inspector/page_blocks/countdown_editor.h"
#include "widgets/inspector/page_blocks/equation_editor.h"
#include "widgets/inspector/page_blocks/list_editors.h"
#include "widgets/inspector/page_blocks/profile_editor.h"
#include "widgets/inspector/page_blocks/table_editor.h"
#include "widgets/inspector/page_blocks/text_editors.h"

namespace tavrin::widgets::page_blocks {

using models::PageBlockKind;

const PageContents* pageContentsHostOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* host = dynamic_cast<const PageContentsHost*>(w))
            return &host->pageContents();
    return nullptr;
}

Blocks pageContentsOf(const QWidget* widget)
{
    const PageContents* contents = pageContentsHostOf(widget);
    return contents ? contents->blocks : Blocks();
}

QWidget* editorForBlock(const models::PageBlock& block, const BlockChanged& onChanged, const PartBuilder& partBuilder,
                        const std::optional<BlockTreeControls>& controls, const QString& taskId, int page,
                        QWidget* parent)
{
    // The editors of each kind land one family at a time; a row that has
    // none yet gives no view, and its card an empty body.
    const auto unbuilt = [] { return static_cast<QWidget*>(nullptr); };
    Q_UNUSED(onChanged);
    Q_UNUSED(controls);
    Q_UNUSED(taskId);
    Q_UNUSED(page);
    if (models::PageBlockKindX::isPlacement(block.kind)) {
        QWidget* view = partBuilder ? partBuilder(block.kind) : nullptr;
        if (view)
            view->setParent(parent);
        return view;
    }
    switch (block.kind) {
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
    case PageBlockKind::question: return unbuilt();        // question editor
    case PageBlockKind::spacer: return new SpacerBlock(block, parent);
    case PageBlockKind::image: return unbuilt();           // image editor
    case PageBlockKind::bullets: return new LinesEditor(block, onChanged, parent);
    case PageBlockKind::numbered: return new LinesEditor(block, onChanged, parent);
    case PageBlockKind::chartLine: return new ChartEditor(block, onChanged, parent);
    case PageBlockKind::chartPie: return new ChartEditor(block, onChanged, parent);
    case PageBlockKind::progress: return new ChartEditor(block, onChanged, parent);
    case PageBlockKind::signature: return unbuilt();       // signature line
    case PageBlockKind::signatureDrawn: return unbuilt();  // signature pad
    case PageBlockKind::tableOfContents: return new TableOfContentsEditor(controls ? controls->select : SelectBlock(), parent);
    case PageBlockKind::pageTitle:
    case PageBlockKind::pageNotes:
    case PageBlockKind::pageChecklist:
    case PageBlockKind::pageCanvas:
    case PageBlockKind::pageBoard:
    case PageBlockKind::pageVoice:
    case PageBlockKind::pageAttachments: return unbuilt(); // the part builder, above
    case PageBlockKind::frame: return unbuilt();           // group editor
    case PageBlockKind::toggle: return unbuilt();          // toggle editor
    case PageBlockKind::button: return unbuilt();          // button editor
    case PageBlockKind::gallery: return unbuilt();         // gallery editor
    case PageBlockKind::file: return unbuilt();            // file editor
    case PageBlockKind::voiceClip: return unbuilt();       // voice clip editor
    case PageBlockKind::synced: return unbuilt();          // synced block editor
    case PageBlockKind::equation: return new EquationEditor(block, onChanged, parent);
    case PageBlockKind::embed: return unbuilt();           // embed editor
    case PageBlockKind::profile: return new ProfileEditor(block, onChanged, parent);
    case PageBlockKind::stats: return new ChartEditor(block, onChanged, parent);
    case PageBlockKind::countdown: return new CountdownEditor(block, onChanged, parent);
    }
    return nullptr;
}

} // namespace tavrin::widgets::page_blocks
