/*
 * Maps a page block's kind to the glyph that stands for it, as a plain lookup with no state: the
 * same kind gives the same glyph on each call. The codepoints are written out as numbers, and the
 * trailing words name the icon behind each number.
 */
#include "widgets/inspector/page_blocks/kind_icons.h"

namespace tavrin::widgets::page_blocks {

using models::PageBlockKind;

Glyph kindGlyph(PageBlockKind kind)
{
    // The switch has no default label, so a compiler that warns about unhandled enum values can
    // point at a kind added to the enum but not here. Adding a default would silence that warning.
    switch (kind) {
    case PageBlockKind::heading: return Glyph(0xe264);         // title
    case PageBlockKind::subtitle: return Glyph(0xe262);        // text_fields
    case PageBlockKind::text: return Glyph(0xe8d2);            // subject
    case PageBlockKind::checklist: return Glyph(0xe6b1);       // checklist
    case PageBlockKind::links: return Glyph(0xe157);           // link
    case PageBlockKind::code: return Glyph(0xe86f);            // code
    // The same codepoint as kGridOn in the header. Change both together if the table icon and that
    // control are to keep matching.
    case PageBlockKind::table: return Glyph(0xe3ec);           // grid_on
    case PageBlockKind::chart: return Glyph(0xe26b);           // bar_chart
    case PageBlockKind::callout: return Glyph(0xe90f);         // lightbulb_outline
    case PageBlockKind::quote: return Glyph(0xe244);           // format_quote
    case PageBlockKind::divider: return Glyph(0xf108);         // horizontal_rule
    case PageBlockKind::question: return Glyph(0xf04c);        // quiz
    case PageBlockKind::spacer: return Glyph(0xea16);          // height
    case PageBlockKind::image: return Glyph(0xe3f4);           // image
    case PageBlockKind::bullets: return Glyph(0xe241);         // format_list_bulleted
    case PageBlockKind::numbered: return Glyph(0xe242);        // format_list_numbered
    case PageBlockKind::chartLine: return Glyph(0xe6e1);       // show_chart
    case PageBlockKind::chartPie: return Glyph(0xf044);        // pie_chart_outline
    case PageBlockKind::progress: return Glyph(0xe260);        // linear_scale
    case PageBlockKind::signature: return Glyph(0xe746);       // draw
    case PageBlockKind::signatureDrawn: return Glyph(0xe155);  // gesture
    case PageBlockKind::tableOfContents: return Glyph(0xe8de); // toc
    case PageBlockKind::pageTitle: return Glyph(0xea67);       // badge
    case PageBlockKind::pageNotes: return Glyph(0xe26c);       // notes
    case PageBlockKind::pageChecklist: return Glyph(0xe6b3);   // checklist_rtl
    case PageBlockKind::pageCanvas: return Glyph(0xe3ae);      // brush
    case PageBlockKind::pageBoard: return Glyph(0xe871);       // dashboard
    case PageBlockKind::pageVoice: return Glyph(0xe02a);       // mic_none
    // The same codepoint as kAttach in painted_editor.h; likewise file below matches kFile, and
    // synced matches kSyncAlt.
    case PageBlockKind::pageAttachments: return Glyph(0xe226); // attach_file
    case PageBlockKind::frame: return Glyph(0xe66b);           // space_dashboard
    case PageBlockKind::toggle: return Glyph(0xe5c6);          // arrow_drop_down_circle
    case PageBlockKind::button: return Glyph(0xf1c1);          // smart_button
    case PageBlockKind::gallery: return Glyph(0xe413);         // photo_library
    case PageBlockKind::file: return Glyph(0xe24d);            // insert_drive_file
    case PageBlockKind::voiceClip: return Glyph(0xe1b8);       // graphic_eq
    case PageBlockKind::synced: return Glyph(0xea18);          // sync_alt
    case PageBlockKind::equation: return Glyph(0xe24a);        // functions
    case PageBlockKind::embed: return Glyph(0xe051);           // web
    case PageBlockKind::profile: return Glyph(0xe853);         // account_circle
    case PageBlockKind::stats: return Glyph(0xf20c);           // leaderboard
    case PageBlockKind::countdown: return Glyph(0xea5c);       // hourglass_bottom
    }
    // Reached when the value matches none of the cases, for example an integer cast to the enum.
    // It answers the heading glyph, so callers get something to draw and the function does not run
    // off its end.
    return Glyph(0xe264);
}

} // namespace tavrin::widgets::page_blocks
