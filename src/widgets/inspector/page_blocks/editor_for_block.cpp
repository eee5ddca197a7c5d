#include "widgets/inspector/page_blocks/editor_for_block.h"

#include "widgets/inspector/page_blocks/file_editors.h"
#include "widgets/inspector/page_blocks/group_editors.h"
#include "widgets/inspector/page_blocks/link_editors.h"
#include "widgets/inspector/page_blocks/question_editor.h"
#include "widgets/inspector/page_blocks/signature_editors.h"
#include "widgets/inspector/page_blocks/synced_editor.h"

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
    if (models::PageBlockKindX::isPlacement(block.kind)) {
        QWidget* view = partBuilder ? partBuilder(block.kind) : nullptr;
        if (view)
            view->setParent(parent);
        return view;
    }
    switch (block.kind) {
    case PageBlockKind::heading: return unbuilt();         // heading editor
    case PageBlockKind::subtitle: return unbuilt();        // subtitle editor
    case PageBlockKind::text: return unbuilt();            // text editor
    case PageBlockKind::checklist: return unbuilt();       // checklist editor
    case PageBlockKind::links: return unbuilt();           // lines editor
    case PageBlockKind::code: return unbuilt();            // code editor
    case PageBlockKind::table: return unbuilt();           // table editor
    case PageBlockKind::chart: return unbuilt();           // chart editor
    case PageBlockKind::callout: return unbuilt();         // callout editor
    case PageBlockKind::quote: return unbuilt();           // quote editor
    case PageBlockKind::divider: return unbuilt();         // divider, no callbacks
    case PageBlockKind::question: return new QuestionEditor(block, onChanged, parent); // question editor
    case PageBlockKind::spacer: return unbuilt();          // spacer, the block only
    case PageBlockKind::image: return new ImageBlockEditor(block, onChanged, parent); // image editor
    case PageBlockKind::bullets: return unbuilt();         // lines editor
    case PageBlockKind::numbered: return unbuilt();        // lines editor
    case PageBlockKind::chartLine: return unbuilt();       // chart editor
    case PageBlockKind::chartPie: return unbuilt();        // chart editor
    case PageBlockKind::progress: return unbuilt();        // chart editor
    case PageBlockKind::signature: return new SignatureLine(block, onChanged, parent); // signature line
    case PageBlockKind::signatureDrawn: return new SignaturePad(block, onChanged, parent); // signature pad
    case PageBlockKind::tableOfContents: return unbuilt(); // contents, the select callback only
    case PageBlockKind::pageTitle:
    case PageBlockKind::pageNotes:
    case PageBlockKind::pageChecklist:
    case PageBlockKind::pageCanvas:
    case PageBlockKind::pageBoard:
    case PageBlockKind::pageVoice:
    case PageBlockKind::pageAttachments: return unbuilt(); // the part builder, above
    case PageBlockKind::frame: return new FrameEditor(block, onChanged, partBuilder, controls, taskId, page, parent); // group editor
    case PageBlockKind::toggle: return new ToggleEditor(block, onChanged, partBuilder, controls, taskId, page, parent); // toggle editor
    case PageBlockKind::button: return new ButtonEditor(block, onChanged, parent); // button editor
    case PageBlockKind::gallery: return new GalleryEditor(block, onChanged, parent); // gallery editor
    case PageBlockKind::file: return new FileEditor(block, onChanged, parent); // file editor
    case PageBlockKind::voiceClip: return new VoiceClipEditor(block, onChanged, parent); // voice clip editor
    case PageBlockKind::synced: return new SyncedBlockEditor(block, onChanged, parent); // synced block editor
    case PageBlockKind::equation: return unbuilt();        // equation editor
    case PageBlockKind::embed: return new EmbedEditor(block, onChanged, parent); // embed editor
    case PageBlockKind::profile: return unbuilt();         // profile editor
    case PageBlockKind::stats: return unbuilt();           // chart editor
    case PageBlockKind::countdown: return unbuilt();       // countdown editor
    }
    return nullptr;
}

} // namespace tavrin::widgets::page_blocks
