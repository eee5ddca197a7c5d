// What each board card shows: the colour rules on a tint, the texts of file,
// link and task cards, and a few pixels of painted cards.
#include "widgets/board/board_item_view.h"
#include "widgets/board/board_item_editor.h"

#include "platform/time/date_time.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::widgets::board;

namespace {

// Each card is 200 by 100, and the pixel positions in the paint tests below rely on that size.
// Without `color` the card has no colour of its own, and its look comes from the kind and the
// theme.
data::BoardItem card(const char* kind, QString content = {}, std::optional<qint64> color = std::nullopt)
{
    data::BoardItem c;
    c.id = QStringLiteral("c");
    c.kind = QString::fromUtf8(kind);
    c.content = std::move(content);
    c.width = 200;
    c.height = 100;
    c.colorValue = color;
    return c;
}

// The dark colours with only the brightness switched. Text and surface colours are still the dark
// ones, so a test using this should expect only what follows from the brightness or from the tint.
theme::TavrixColors light()
{
    theme::TavrixColors c = theme::TavrixColors::dark();
    c.brightness = theme::Brightness::light;
    return c;
}

TEST(BoardItemColours, ACommentWithoutColourTakesTheThemesTintAndItsInk)
{
    const data::BoardItem comment = card("comment");
    const quint32 paper = commentTint(comment, theme::Brightness::light);
    EXPECT_EQ(paper, 0xFFFFF3C4u);
    EXPECT_NEAR(theme::relativeLuminance(paper), 0.893, 0.001);
    EXPECT_EQ(inkOn(paper, light()).rgba(), 0xFF1A1715u);
    // A light tint gets an edge 0.14 darker in HSL lightness: the paper's lightness is (1 +
    // 196/255) / 2, about 0.884, which leaves 0.744.
    EXPECT_NEAR(edgeFor(paper).lightnessF(), 0.744, 0.002);

    const quint32 olive = commentTint(comment, theme::Brightness::dark);
    EXPECT_EQ(olive, 0xFF5C532Du);
    // The same comment gets the pale ink here, since its dark theme tint is itself dark.
    EXPECT_EQ(inkOn(olive, theme::TavrixColors::dark()).rgba(), 0xFFFAF7F2u);
    // A colour of its own wins in both themes.
    EXPECT_EQ(commentTint(card("comment", {}, 0xFF102030), theme::Brightness::light), 0xFF102030u);
}

TEST(BoardItemColours, InkAndEdgeFollowTheTintsLuminance)
{
    const theme::TavrixColors dark = theme::TavrixColors::dark();
    EXPECT_EQ(inkOn(0xFFFFFFFF, dark).rgba(), 0xFF1A1715u);
    // White has lightness 1 and loses 0.14. Black in the next line cannot go darker, so a dark
    // tint's edge is lightened instead, by 0.12.
    EXPECT_NEAR(edgeFor(0xFFFFFFFF).lightnessF(), 0.86, 0.002);
    EXPECT_NEAR(edgeFor(0xFF000000).lightnessF(), 0.12, 0.002);
    // With no tint there is no luminance to go by, and the theme's own text and faint text colours
    // are used unchanged.
    EXPECT_EQ(inkOn(std::nullopt, dark).rgba(), dark.text);
    EXPECT_EQ(mutedInkOn(std::nullopt, dark).rgba(), dark.textFaint);
    // On a tint the muted ink is translucent, a little stronger on dark tints (0.68) than on light
    // ones (0.58). The tolerance leaves room for alpha being rounded to 8 bits, a step of about
    // 0.004.
    EXPECT_NEAR(mutedInkOn(0xFFFFFFFF, dark).alphaF(), 0.58, 0.01);
    EXPECT_NEAR(mutedInkOn(0xFF000000, dark).alphaF(), 0.68, 0.01);
    // Pictures take no tint, whatever their colour.
    EXPECT_EQ(contentTint(card("image", {}, 0xFFFF0000), theme::Brightness::dark), std::nullopt);
}

TEST(BoardItemFaces, AFileShowsItsNameExtensionAndGlyph)
{
    struct Case {
        const char* path;
        bool playing;
        FileFace face;
    };
    // The extension is what follows the last dot, in capitals, so "Q3.final.PDF" gives "PDF" and
    // "README" gives none. A path that ends in a slash has no name and shows "File". Playing
    // changes only the glyph of the sound file, not its texts. In the last row the shown name
    // loses the part up to the underscore and the number after the hyphen, while the extension
    // stays.
    const Case cases[] = {
        {"/x/Q3.final.PDF", false, {"Q3.final.PDF", "PDF", "PDF", FileGlyph::pdf, false}},
        {"/x/a.ogg", false, {"a.ogg", "OGG", "OGG · select to play", FileGlyph::play, true}},
        {"/x/a.ogg", true, {"a.ogg", "OGG", "OGG · select to play", FileGlyph::soundWave, true}},
        {"/x/README", false, {"README", "", "", FileGlyph::file, false}},
        {"/x/sheet.xlsx", false, {"sheet.xlsx", "XLSX", "XLSX", FileGlyph::table, false}},
        {"/x/clip.mov", false, {"clip.mov", "MOV", "MOV", FileGlyph::film, false}},
        {"/x/all.7z", false, {"all.7z", "7Z", "7Z", FileGlyph::archive, false}},
        {"/x/letter.doc", false, {"letter.doc", "DOC", "DOC", FileGlyph::document, false}},
        {"/x/", false, {"File", "", "", FileGlyph::file, false}},
        {"/d/attachments/3f2a9c1e_Q3.final-1746000000000.PDF", false, {"Q3.final.PDF", "PDF", "PDF", FileGlyph::pdf, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileFace(QString::fromUtf8(c.path), c.playing), c.face) << c.path;
}

TEST(BoardItemFaces, ALinkShowsItsLabelOrHostOverThePathOrHost)
{
    struct Case {
        const char* address;
        const char* label;
        LinkFace face;
    };
    // A label is trimmed and takes the first line, which moves the host to the second. Without one
    // the host comes first and the path below, where a bare "/" counts as no path. Text that
    // yields no host is shown as it was typed.
    const Case cases[] = {
        {"https://example.org/a/b", "", {"example.org", "/a/b"}},
        {"https://example.org/a/b", "  Docs ", {"Docs", "example.org"}},
        {"https://example.org/", "", {"example.org", ""}},
        {"https://example.org", "Home", {"Home", "example.org"}},
        {"not a link", "", {"not a link", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkFace(QString::fromUtf8(c.address), QString::fromUtf8(c.label)), c.face) << c.address;
}

TEST(BoardItemFaces, ATaskShowsItsTitleAndTimeOrThatItIsGone)
{
    // An empty optional means that the task no longer exists, which is different from a task
    // without a time.
    EXPECT_TRUE(taskFace(std::nullopt).missing);
    data::TaskBlock t;
    t.id = QStringLiteral("t");
    t.title = QStringLiteral("  ");
    // Start and end are filled in below all the same, which shows that this flag alone hides the
    // time.
    t.unscheduled = true;
    t.state = QStringLiteral("completed");
    t.start = DateTime::local(2026, 1, 5, 9, 0);
    t.end = DateTime::local(2026, 1, 5, 10, 30);
    TaskFace face = taskFace(t);
    EXPECT_EQ(face.title, QStringLiteral("(untitled)"));
    EXPECT_EQ(face.time, QStringLiteral("no time yet"));
    EXPECT_TRUE(face.struck);
    // The same block with its flag, title and state changed: the start and end set above now
    // appear, and the strike goes with the completed state.
    t.unscheduled = false;
    t.title = QStringLiteral("Plan");
    t.state = QStringLiteral("upcoming");
    face = taskFace(t);
    EXPECT_EQ(face.title, QStringLiteral("Plan"));
    EXPECT_EQ(face.time, QStringLiteral("Jan 5 · 09:00–10:30"));
    EXPECT_FALSE(face.struck);
}

// A card painted alone into an image of its size.
QImage paintCard(const data::BoardItem& item, const theme::TavrixColors& colors,
                 const std::function<void(BoardItemView&)>& more = {})
{
    QImage image(int(item.width), int(item.height), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Opaque black gives the places that the card leaves
    // bare, such as its corners, a known value.
    image.fill(0xFF000000);
    QPainter p(&image);
    // The view is built first, then `more` can hand it a task or a picture, and only then is it
    // painted. `more` may be empty, and calling an empty std::function throws, hence the check.
    BoardItemView view(item, colors);
    if (more)
        more(view);
    view.paint(p);
    return image;
}

TEST(BoardItemPaint, ACardIsFilledWithItsTintInsideItsBorder)
{
    const QImage note = paintCard(card("note", {}, 0xFF336699), theme::TavrixColors::dark());
    // This point is low in the card, away from the border, and the note has no text, so the pixel
    // is the bare fill. An opaque colour also comes through the premultiplied format unchanged.
    EXPECT_EQ(note.pixel(100, 90), 0xFF336699u);
    // The rounded corner leaves the corner pixel bare.
    EXPECT_NE(note.pixel(0, 0), 0xFF336699u);
    const QImage plain = paintCard(card("note", QStringLiteral("")), theme::TavrixColors::dark());
    EXPECT_EQ(plain.pixel(190, 90), theme::TavrixColors::dark().surfaceRaised);
    const QImage comment = paintCard(card("comment"), light());
    EXPECT_EQ(comment.pixel(100, 90), 0xFFFFF3C4u);
}

TEST(BoardItemPaint, AGoneTaskAndAMissingPictureSayWhatIsMissing)
{
    // Text pixels in the ink: some pixel of the card's text row differs
    // from the fill.
    const auto inked = [](const QImage& image, int top, int bottom, quint32 fill) {
        // Looks for one pixel that differs from the fill, in rows `top` up to but not including
        // `bottom`. The 10 px left out at either side keep the border from counting as text, and
        // asking for just one pixel makes the check independent of the font's shapes.
        for (int y = top; y < bottom; ++y)
            for (int x = 10; x < image.width() - 10; ++x)
                if (image.pixel(x, y) != fill)
                    return true;
        return false;
    };
    const theme::TavrixColors dark = theme::TavrixColors::dark();
    const QImage gone = paintCard(card("task", QStringLiteral("t")), dark,
                                  [](BoardItemView& v) { v.task(std::nullopt); });
    EXPECT_TRUE(inked(gone, 10, 24, dark.surfaceRaised));
    // Here task() is not called at all, so the view does not know yet whether the task exists. It
    // must leave the row empty and not report the task as gone, as it does when handed an empty
    // optional.
    const QImage loading = paintCard(card("task", QStringLiteral("t")), dark);
    EXPECT_FALSE(inked(loading, 10, 24, dark.surfaceRaised));

    // A default picture holds no image. The view gets its address, so it has to live until
    // paintCard has painted.
    ItemPicture missing;
    const QImage picture = paintCard(card("image", QStringLiteral("/nowhere/a.png")), dark,
                                     [&](BoardItemView& v) { v.picture(&missing); });
    // The placeholder is filled with the plain surface colour, not with the raised one of notes
    // and tasks.
    EXPECT_EQ(picture.pixel(5, 50), dark.surface);
    EXPECT_TRUE(inked(picture, 20, 80, dark.surface));
}

} // namespace

namespace {

// The note field: text at a line height of 1.35 in the ink on the tint, the
// caret in the accent on an untinted card and in the ink on a tinted one.
TEST(BoardItemEditorLook, LinesAt135AndTheCaretInTheAccentOnlyOnAnUntintedCard)
{
    const theme::TavrixColors colors = theme::TavrixColors::dark();
    // Declared outside the loop so that it outlives each editor built on it.
    QWidget host;
    for (const std::optional<qint64> color : {std::optional<qint64>(), std::optional<qint64>(0xFFF5A623)}) {
        const data::BoardItem note = card("note", QStringLiteral("one\ntwo"), color);
        BoardItemEditor editor(note, colors, [](const QString&) {}, &host);
        // The cast gives null if the field is some other widget, so the assertion has to come
        // before the first use.
        auto* field = qobject_cast<QTextEdit*>(editor.field());
        ASSERT_TRUE(field);
        // The expected ink comes from the same two helpers that the colour tests above check
        // against fixed values.
        const std::optional<quint32> tint = contentTint(note, colors.brightness);
        const QColor ink = inkOn(tint, colors);
        // The palette's text colour stands for the caret here. The letters carry a foreground of
        // their own, checked below, which is why the two can differ on an untinted card.
        EXPECT_EQ(field->palette().color(QPalette::Text), tint ? ink : theme::color(colors.accent));
        // Each line of the note is a block of its own, so both have to carry the line height,
        // given here in percent, and the ink.
        for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) {
            EXPECT_EQ(b.blockFormat().lineHeight(), 135);
            for (auto it = b.begin(); !it.atEnd(); ++it)
                EXPECT_EQ(it.fragment().charFormat().foreground().color(), ink);
        }
        // The fragments checked above cover only text that is already there; new letters take the
        // cursor's current format.
        EXPECT_EQ(field->currentCharFormat().foreground().color(), ink) << "typed text takes the ink";
        // The formatting must not leak into the text: what comes back is the note's content with
        // its plain line break.
        EXPECT_EQ(editor.text(), QStringLiteral("one\ntwo"));
    }
}

} // namespace
