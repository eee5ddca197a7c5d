/*
 * Checks that the toolbar's glyphs draw the icons they stand for, by comparing two pictures of
 * each one. The first is painted through paintGlyph, the second by drawing the icon's name as text
 * in the icon font, and both are white on the same black canvas. expectTheIcon does the comparing
 * and, where the font's own list can be read, also checks the codepoint number. One table pairs
 * glyphs with names, and a shorter one goes through priorityLook to find the glyph of a task
 * priority. The fixture skips the tests when the font is not installed.
 */
#include "widgets/theme/icon_font.h"
#include "widgets/toolbar/block_faces.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

using models::TaskPriority;

// The font's own list of icon names and their codepoints, shipped with it.
constexpr char kCodepoints[] = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

// A 32 px square in the middle of the 48 px canvas, with 8 px free on each side, so a glyph that
// spills a little over its box is still caught in the picture. Its height is also the pixel size
// of the font in named(), which keeps both drawings at one scale.
const QRectF kBox(8, 8, 32, 32);

// Opaque black rather than transparent: with white drawn on it, a pixel's red value is simply how
// much of that pixel the glyph covers, from 0 to 255.
QImage blank()
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

// The side under test: this goes through paintGlyph, with the same box and colour that named()
// uses, so that only the choice of icon, its size or its placing can make the two pictures differ.
QImage drawn(Glyph glyph)
{
    QImage image = blank();
    QPainter p(&image);
    paintGlyph(p, kBox, glyph, Qt::white);
    return image;
}

// The font's icon of that name: the font turns the name into its icon.
QImage named(const char* name)
{
    QImage image = blank();
    QPainter p(&image);
    QFont font(iconFontFamily());
    font.setPixelSize(int(kBox.height()));
    // Hinting would shift outlines to the pixel grid and could make this picture differ from the
    // painted glyph even when the icon is the same.
    font.setHintingPreference(QFont::PreferNoHinting);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(kBox, Qt::AlignCenter, QString::fromLatin1(name));
    return image;
}

// Only the red channel is read, since white on black gives greys whose three channels are equal.
// The result is the worst single pixel, not a sum or an average, so a small wrong detail is not
// lost among many equal pixels. The size is taken from a, so b must be at least as large.
int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            most = std::max(most, std::abs(qRed(a.pixel(x, y)) - qRed(b.pixel(x, y))));
    return most;
}

// Counts the pixels that are more than half white. It tells a real icon from an empty picture,
// which the difference alone cannot do.
int inked(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += qRed(image.pixel(x, y)) > 128;
    return lit;
}

// Maps icon names to codepoints. If the file can't be opened the map is empty, and expectTheIcon
// then leaves out the number check and relies on the pictures alone.
QHash<QString, int> codepoints()
{
    QHash<QString, int> out;
    QFile file(QString::fromLatin1(kCodepoints));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // Matches a quoted name, a colon, one space and lower-case hex digits. An entry written
    // "some_icon": e0ff gives the name some_icon and the text e0ff, which base 16 below turns into
    // 57599. The expression is static so that it is compiled once.
    static const QRegularExpression entry(QStringLiteral("\"([a-z0-9_]+)\": ([0-9a-f]+)"));
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // A name that occurs twice keeps its last codepoint.
        out.insert(m.captured(1), m.captured(2).toInt(nullptr, 16));
    }
    return out;
}

// Each glyph compared, pixel for pixel, with the icon it is meant to be.
void expectTheIcon(Glyph glyph, const char* name, const QHash<QString, int>& list)
{
    const QImage meant = named(name);
    // Two blank pictures would be equal, so the reference must first show that it holds some ink.
    // A name the font doesn't know and draws as nothing fails here.
    EXPECT_GT(inked(meant), 8) << name << " is an icon of the font";
    // Up to 8 of 255 levels are let through for small differences in antialiasing. Another icon
    // differs by far more where one has ink and the other has none.
    EXPECT_LE(largestDifference(drawn(glyph), meant), 8)
        << std::hex << int(glyph) << " draws another icon than " << name;
    // Two codepoints may draw the same picture, which the pixels can't tell apart, so the number
    // is compared as well. A name missing from a list that was read gives -1 and fails.
    if (!list.isEmpty())
        EXPECT_EQ(int(glyph), list.value(QString::fromLatin1(name), -1)) << std::hex << name;
}

// Runs its check before each test of the suite, because without the font neither side of the
// comparison has an icon to draw.
class IconFontGlyphs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing font is a matter of the machine and skips the test. A font that is found but
        // does not load is a failure.
        if (iconFontPath().isEmpty())
            GTEST_SKIP() << "the icon font is not installed (fonts-material-design-icons-iconfont, scripts/setup)";
        ASSERT_TRUE(iconFontLoaded());
    }
};

TEST_F(IconFontGlyphs, EveryGlyphOfTheTableIsTheIconOfItsName)
{
    // The names are written out because they can't be derived from the enumerators: Glyph::agenda
    // is event_note and Glyph::split is call_split. A glyph without a row here is not checked by
    // this test.
    const std::pair<Glyph, const char*> table[] = {
        {Glyph::accountTree, "account_tree"},
        {Glyph::add, "add"},
        {Glyph::addLink, "add_link"},
        {Glyph::agenda, "event_note"},
        {Glyph::allInclusive, "all_inclusive"},
        {Glyph::alternateEmail, "alternate_email"},
        {Glyph::bedtime, "bedtime"},
        {Glyph::bolt, "bolt"},
        {Glyph::book, "book"},
        {Glyph::bookmarkAdd, "bookmark_add"},
        {Glyph::bullets, "format_list_bulleted"},
        {Glyph::calendarEdit, "edit_calendar"},
        {Glyph::calendarToday, "today"},
        {Glyph::callMade, "call_made"},
        {Glyph::callReceived, "call_received"},
        {Glyph::check, "check"},
        {Glyph::checklist, "checklist"},
        {Glyph::chevronLeft, "chevron_left"},
        {Glyph::chevronRight, "chevron_right"},
        {Glyph::clearFormat, "format_clear"},
        {Glyph::close, "close"},
        {Glyph::code, "code"},
        {Glyph::colorFill, "format_color_fill"},
        {Glyph::contentCopy, "content_copy"},
        {Glyph::cut, "content_cut"},
        {Glyph::dateRange, "date_range"},
        {Glyph::deleteBin, "delete"},
        {Glyph::description, "description"},
        {Glyph::doubleUp, "keyboard_double_arrow_up"},
        {Glyph::edit, "edit"},
        {Glyph::editNote, "edit_note"},
        {Glyph::event, "event"},
        {Glyph::eventBusy, "event_busy"},
        {Glyph::expandMore, "expand_more"},
        {Glyph::flagOutline, "outlined_flag"},
        {Glyph::flame, "local_fire_department"},
        {Glyph::flipToFront, "flip_to_front"},
        {Glyph::folder, "folder"},
        {Glyph::formatBold, "format_bold"},
        {Glyph::formatColorReset, "format_color_reset"},
        {Glyph::formatItalic, "format_italic"},
        {Glyph::gallery, "grid_view"},
        {Glyph::hourglass, "hourglass_empty"},
        {Glyph::history, "history"},
        {Glyph::hub, "hub"},
        {Glyph::inbox, "inbox"},
        {Glyph::indentDecrease, "format_indent_decrease"},
        {Glyph::indentIncrease, "format_indent_increase"},
        {Glyph::kanban, "view_kanban"},
        {Glyph::label, "label"},
        {Glyph::link, "link"},
        {Glyph::locationPin, "location_on"},
        {Glyph::lightbulb, "lightbulb"},
        {Glyph::lock, "lock"},
        {Glyph::lockClock, "lock_clock"},
        {Glyph::lockOpen, "lock_open"},
        {Glyph::mapPin, "place"},
        {Glyph::menuBook, "menu_book"},
        {Glyph::mic, "mic"},
        {Glyph::monthGrid, "calendar_view_month"},
        {Glyph::mood, "mood"},
        {Glyph::moreTime, "more_time"},
        {Glyph::navigation, "navigation"},
        {Glyph::nearMe, "near_me"},
        {Glyph::notificationsActive, "notifications_active"},
        {Glyph::notificationsOff, "notifications_off"},
        {Glyph::numbered, "format_list_numbered"},
        {Glyph::pictureAsPdf, "picture_as_pdf"},
        {Glyph::quote, "format_quote"},
        {Glyph::redo, "redo"},
        {Glyph::remove, "remove"},
        {Glyph::replay, "replay"},
        {Glyph::scheduleSend, "schedule_send"},
        {Glyph::search, "search"},
        {Glyph::share, "share"},
        {Glyph::sparkle, "auto_awesome"},
        {Glyph::split, "call_split"},
        {Glyph::strikethrough, "strikethrough_s"},
        {Glyph::subdirectoryArrowRight, "subdirectory_arrow_right"},
        {Glyph::sunrise, "wb_twilight"},
        {Glyph::tableChart, "table_chart"},
        {Glyph::tableRows, "table_rows"},
        {Glyph::terminal, "terminal"},
        {Glyph::textFields, "text_fields"},
        {Glyph::textFormat, "text_format"},
        {Glyph::timeline, "timeline"},
        {Glyph::title, "title"},
        {Glyph::undo, "undo"},
        {Glyph::visibility, "visibility"},
    };
    // Read once and handed to each comparison, so the file is not parsed again for every row.
    const QHash<QString, int> list = codepoints();
    for (const auto& [glyph, name] : table)
        expectTheIcon(glyph, name, list);
    // The comparison tells icons apart: the old high-priority codepoint is a
    // currency sign, not the chevrons.
    EXPECT_GT(largestDifference(drawn(Glyph(0xeaf7)), named("keyboard_double_arrow_up")), 128);
}

// Covers the step before the drawing: priorityLook picks the glyph, and expectTheIcon then checks
// that glyph as in the table above. A right glyph given to the wrong priority would pass the first
// test but fail here.
TEST_F(IconFontGlyphs, EachPriorityShowsTheGlyphOfItsRow)
{
    const std::pair<TaskPriority, const char*> table[] = {
        {TaskPriority::none, "outlined_flag"},               // a flag outline
        {TaskPriority::low, "expand_more"},                  // a down chevron
        {TaskPriority::medium, "remove"},                    // a dash
        {TaskPriority::high, "keyboard_double_arrow_up"},    // a double up chevron
        {TaskPriority::anyhow, "local_fire_department"},     // a flame
    };
    const QHash<QString, int> list = codepoints();
    for (const auto& [priority, name] : table)
        expectTheIcon(priorityLook(priority).glyph, name, list);
}

} // namespace
} // namespace tavrin::widgets
