// The profile block: the mark kept to two user-perceived characters, the
// smiling face for no mark, and the name and line reported as copies.
#include "widgets/inspector/section_fixture.h"

#include "widgets/inspector/page_blocks/profile_editor.h"

#include <QTest>
#include <QTextEdit>

namespace tavrin::widgets {
namespace {

using namespace test;
using page_blocks::ProfileEditor;

// The mark is trimmed first, then cut by what a reader sees as one character, not by code unit. A
// thumb with a skin tone, a flag of two letters and a joined emoji each count as one, so two flags
// are kept whole out of three.
TEST(ProfileMark, KeepsTheFirstTwoUserPerceivedCharacters)
{
    struct Case {
        QString typed, stored;
    };
    // An e with a combining accent followed by x is three code units but two characters, so
    // nothing is cut. Half of a surrogate pair is dropped and does not count: a, the stray half, b
    // and c give ab, and a stray half alone gives the empty text.
    const Case cases[] = {
        {QString::fromUtf8(" 👍🏽👍🏽x "), QString::fromUtf8("👍🏽👍🏽")},
        {QString::fromUtf8("🇳🇴🇳🇴🇳🇴"), QString::fromUtf8("🇳🇴🇳🇴")},
        {QString::fromUtf8("👩‍💻ab"), QString::fromUtf8("👩‍💻a")},
        {QString::fromUtf8("🙂🙂🙂"), QString::fromUtf8("🙂🙂")},
        {QStringLiteral("AB"), QStringLiteral("AB")},
        {QStringLiteral("e\u0301x"), QStringLiteral("e\u0301x")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("bc"), QStringLiteral("ab")},
        {QString(QChar(0xDC00)), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileEditor::_tidyMark(c.typed), c.stored) << c.typed.toStdString();
}

// Holds one editor in a host of its own and records each block it reports. The host owns both the
// scope and the editor, so deleting it in TearDown ends them together.
class ProfileBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = new QWidget;
        host->resize(420, 300);
        // The scope is created before the editor so that the editor finds its colours from the
        // start.
        new ProviderScope({theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())}, host);
        block = blk("P", PageBlockKind::profile);
        editor = new ProfileEditor(block, [this](const PageBlock& changed) {
            reported.append(changed);
            block = changed;
        }, host);
        // The height depends on the width, so it is asked for the same 400 the editor is given.
        editor->setGeometry(0, 0, 400, editor->heightForWidth(400));
        host->show();
    }
    void TearDown() override
    {
        delete host;
        // Lets events that are still queued run now, and not in the middle of the next test.
        drainEvents(10);
    }
    // Replaces the field's whole text. The text goes in as one insertion, so an emoji made of
    // several code units arrives complete and not key by key. The flush at the end makes the
    // report arrive before the caller checks it.
    void type(page_blocks::BlockField* field, const QString& text)
    {
        field->editor()->setFocus();
        field->editor()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field->editor(), Qt::Key_Delete);
        else
            field->editor()->insertPlainText(text);
        field->flushPending();
    }
    QWidget* host = nullptr;
    ProfileEditor* editor = nullptr;
    PageBlock block;
    QList<PageBlock> reported;
};

TEST_F(ProfileBlock, TheMarkIsStoredTidyAndClearingItShowsTheSmilingFace)
{
    EXPECT_EQ(editor->shownMark(), QString::fromUtf8("🙂"));
    EXPECT_FALSE(editor->markField()->params().autofocus);
    EXPECT_EQ(editor->markField()->width(), 120);
    type(editor->markField(), QString::fromUtf8(" 👍🏽👍🏽x "));
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last().links, QStringList{QString::fromUtf8("👍🏽👍🏽")});
    EXPECT_EQ(editor->shownMark(), QString::fromUtf8("👍🏽👍🏽"));
    type(editor->markField(), QString());
    // Clearing leaves one empty entry, not an empty list; both show the smiling face.
    EXPECT_EQ(reported.last().links, QStringList{QString()});
    EXPECT_EQ(editor->shownMark(), QString::fromUtf8("🙂"));
}

// Draws the circle into an image and sorts its pixels by their distance from the centre: outside,
// on the ring, in a narrow band just inside the ring, and the rest.
TEST_F(ProfileBlock, TwoWideEmojiStayInsideTheCircle)
{
    type(editor->markField(), QString::fromUtf8("😀😀"));
    ASSERT_EQ(editor->shownMark(), QString::fromUtf8("😀😀"));
    QWidget* circle = editor->markCircle();
    QImage image(circle->size(), QImage::Format_ARGB32_Premultiplied);
    // A clear ground, and a render without the window's background, leave each pixel the circle
    // does not paint at alpha 0.
    image.fill(Qt::transparent);
    circle->render(&image, {}, {}, QWidget::DrawChildren);
    const QColor surface = theme::color(theme::TavrixColors::dark().surface);
    const double radius = circle->width() / 2.0;
    int ink = 0, nearTheRing = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = QColor::fromRgba(image.pixel(x, y));
            // Measured from the middle of the pixel, hence the added halves.
            const double from = std::hypot(x + 0.5 - radius, y + 0.5 - radius);
            // Half a pixel is allowed for the smoothed edge of the circle.
            if (from > radius + 0.5) {
                outside += px.alpha() > 0; // past the circle: nothing at all
                continue;
            }
            if (from > radius - 2)
                continue; // the ring itself
            // A pixel belongs to the mark if its brightness is far from the surface colour or if
            // it is strongly coloured. Either is enough, as parts of a face can be close to the
            // surface in one of the two.
            const bool marked = std::abs(px.value() - surface.value()) > 60 || px.hsvSaturation() > 120;
            ink += marked;
            // Counts the mark in the band from 5 to 2 pixels inside the edge, the space that has
            // to stay free.
            nearTheRing += marked && from > radius - 5;
        }
    // Without this check the next one would also pass with no mark drawn at all.
    EXPECT_GT(ink, 100) << "the two faces are drawn";
    EXPECT_EQ(nearTheRing, 0) << "the mark keeps clear of the ring, not cut by it";
    EXPECT_EQ(outside, 0) << "nothing past the circle";
}

TEST_F(ProfileBlock, NameAndLineAreReportedAsCopies)
{
    type(editor->nameField(), QStringLiteral("Ada"));
    type(editor->aboutField(), QStringLiteral("Counts things"));
    // One report for each field. The second holds the name as well as the line, so the editor
    // builds each report on its last one and not on the block it was created with.
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[1].title, QStringLiteral("Ada"));
    EXPECT_EQ(reported[1].body, QStringLiteral("Counts things"));
    EXPECT_EQ(reported[1].id, QStringLiteral("P"));
    EXPECT_TRUE(reported[1].links.isEmpty()) << "no mark entry until one is typed";
    EXPECT_FALSE(editor->nameField()->params().autofocus);
    EXPECT_FALSE(editor->aboutField()->params().autofocus);
    EXPECT_TRUE(editor->aboutField()->params().multiline);
}

} // namespace
} // namespace tavrin::widgets
