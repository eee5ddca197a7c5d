/*
 * Connects the shared sheet openers and picker slots to the functions that show each sheet. An
 * opener hands what its show function returns to fireAndLog with a short description for the log,
 * while a picker returns it to the caller, who needs the choice. Unregistering puts null in the
 * same slots, so a sheet added to one function has to be added to the other.
 */
#include "widgets/palette/palette_sheets.h"

#include "widgets/common/pickers.h"
#include "widgets/common/sheets.h"
#include "widgets/palette/block_kind_picker.h"
#include "widgets/palette/block_link_picker.h"
#include "widgets/palette/command_palette.h"
#include "widgets/palette/files_sheet.h"
#include "widgets/palette/planning_sheets.h"
#include "widgets/palette/quick_capture.h"
#include "widgets/palette/shortcut_sheet.h"
#include "widgets/palette/sticker_sheet.h"
#include "widgets/palette/voice_capture.h"
#include "widgets/recap/recap_sheet.h"

namespace tavrin::widgets::palette {

void registerPaletteSheets()
{
    setSheetOpener(Sheet::commandPalette, [](QWidget* context) {
        fireAndLog(QStringLiteral("opening the command palette"), showCommandPalette(context));
    });
    setSheetOpener(Sheet::quickCapture, [](QWidget* context) {
        fireAndLog(QStringLiteral("opening quick capture"), showQuickCapture(context));
    });
    setSheetOpener(Sheet::shortcutSheet, [](QWidget* context) {
        fireAndLog(QStringLiteral("opening the shortcut sheet"), showShortcutSheet(context));
    });
    setSheetOpener(Sheet::files, [](QWidget* context) {
        fireAndLog(QStringLiteral("opening the files sheet"), showFiles(context));
    });
    setSheetOpener(Sheet::voiceCapture, [](QWidget* context) {
        fireAndLog(QStringLiteral("opening voice capture"), showVoiceCapture(context));
    });
    // Unlike the openers above, the pickers pass their result back. The by-value pick is moved on,
    // as the lambda has no further use for it.
    setStickerPicker([](QWidget* context, StickerPick pick) { return palette::showStickerPicker(context, std::move(pick)); });
    registerPlanningSheets();
    registerRecapSheet();
    setBlockKindPicker([](QWidget* context) { return palette::showBlockKindPicker(context); });
    setBlockLinkPicker(
        [](QWidget* context, QString sourceId) { return palette::showBlockLinkPicker(context, std::move(sourceId)); });
}

void unregisterPaletteSheets()
{
    // This list mirrors the setSheetOpener calls above: an entry left out would keep its opener
    // set after unregistering.
    for (Sheet sheet : {Sheet::commandPalette, Sheet::quickCapture, Sheet::shortcutSheet, Sheet::files,
                        Sheet::voiceCapture})
        setSheetOpener(sheet, nullptr);
    setStickerPicker(nullptr);
    unregisterPlanningSheets();
    unregisterRecapSheet();
    setBlockKindPicker(nullptr);
    setBlockLinkPicker(nullptr);
}

} // namespace tavrin::widgets::palette
