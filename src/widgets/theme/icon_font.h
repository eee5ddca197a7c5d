#pragma once

// The app's one glyph set: the Material Icons font, found on the system by
// file path at first use. Each glyph is one codepoint drawn as an IconGlyph;
// without the font a plain mark stands in, so a control still shows where
// it is.

#include "widgets/theme/themed_icon.h"

#include <QString>

namespace tavrin::widgets {

enum class Glyph : char16_t {
    accountTree = 0xe97a,
    add = 0xe145,
    addLink = 0xe178,
    agenda = 0xe616,
    allInclusive = 0xeb3d,
    alternateEmail = 0xe0e6,
    bedtime = 0xef44,
    bolt = 0xea0b,
    book = 0xe865,
    bookmarkAdd = 0xe598,
    bullets = 0xe241,
    calendarEdit = 0xe742,
    calendarToday = 0xe8df,
    callMade = 0xe0b2,
    callReceived = 0xe0b5,
    check = 0xe5ca,
    checklist = 0xe6b1,
    chevronLeft = 0xe5cb,
    chevronRight = 0xe5cc,
    clearFormat = 0xe239,
    close = 0xe5cd,
    code = 0xe86f,
    colorFill = 0xe23a,
    contentCopy = 0xe14d,
    cut = 0xe14e,
    dateRange = 0xe916,
    deleteBin = 0xe872,
    description = 0xe873,
    doubleUp = 0xeacf,
    edit = 0xe3c9,
    editNote = 0xe745,
    event = 0xe878,
    eventBusy = 0xe615,
    expandMore = 0xe5cf,
    flagOutline = 0xe16e,
    flame = 0xef55,
    flipToFront = 0xe883,
    folder = 0xe2c7,
    formatBold = 0xe238,
    formatColorReset = 0xe23b,
    formatItalic = 0xe23f,
    gallery = 0xe9b0,
    hourglass = 0xe88b,
    history = 0xe889,
    hub = 0xe9f4,
    inbox = 0xe156,
    indentDecrease = 0xe23d,
    indentIncrease = 0xe23e,
    kanban = 0xeb7f,
    label = 0xe892,
    link = 0xe157,
    locationPin = 0xe0c8,
    lightbulb = 0xe0f0,
    lock = 0xe897,
    lockClock = 0xef57,
    lockOpen = 0xe898,
    mapPin = 0xe55f,
    menuBook = 0xea19,
    mic = 0xe029,
    monthGrid = 0xefe7,
    mood = 0xe7f2,
    moreTime = 0xea5d,
    navigation = 0xe55d,
    nearMe = 0xe569,
    notificationsActive = 0xe7f7,
    notificationsOff = 0xe7f6,
    numbered = 0xe242,
    pictureAsPdf = 0xe415,
    quote = 0xe244,
    redo = 0xe15a,
    remove = 0xe15b,
    replay = 0xe042,
    scheduleSend = 0xea0a,
    search = 0xe8b6,
    share = 0xe80d,
    sparkle = 0xe65f,
    split = 0xe0b6,
    strikethrough = 0xe257,
    subdirectoryArrowRight = 0xe5da,
    sunrise = 0xe1c6,
    tableChart = 0xe265,
    tableRows = 0xf101,
    terminal = 0xeb8e,
    textFields = 0xe262,
    textFormat = 0xe165,
    timeline = 0xe922,
    title = 0xe264,
    undo = 0xe166,
    visibility = 0xe8f4,
};

// The font file on this system, or "" when it is not installed.
QString iconFontPath();
// Whether the glyphs come from the font (loaded on the first call).
bool iconFontLoaded();
// The font's family once loaded, else "".
QString iconFontFamily();

// Paints the glyph filling the box's height, centred.
void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color);
IconGlyph iconGlyph(Glyph glyph);

} // namespace tavrin::widgets
