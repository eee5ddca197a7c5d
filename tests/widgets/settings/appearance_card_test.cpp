// The Appearance card over a real repository: what it shows with nothing
// stored and with odd stored values, the theme grid's counts, filter and
// geometry, a tap on a card, and a selected card painted on an image.
#include "widgets/settings/card_test_fixture.h"

#include "state/settings/atmosphere_providers.h"
#include "support/pixels.h"
#include "theme/app_theme.h"
#include "theme/theme_network_images.h"
#include "theme/theme_pack_providers.h"
#include "widgets/settings/appearance_card.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace tavrin::widgets::settings {
namespace {

// Drives the painted pickers of the Appearance card through hit regions, which are addressed by
// string keys such as "pack/default" or "size/13", and checks both what they show as selected and
// what reaches the repository. The fixture places five pickers on one host window. A tap or a
// repository write comes back to them later through the providers, so tests wait on a condition
// before they look at the parts. Overrides fix the installed packs and keep the remote catalogue
// loading, which makes the grid's total a known number. The closing test paints a card straight
// onto an image and counts pixels.
QString s(const char* text) { return QString::fromUtf8(text); }

// Sets no category, so the pack keeps the default one of ThemePack. The chip test counts on this
// to find these packs under "All" but not under "Dark & Neon".
theme::ThemePack installed(const char* id, const char* name)
{
    theme::ThemePack pack;
    pack.id = s(id);
    pack.name = s(name);
    pack.tagline = s("Made at home");
    return pack;
}

// Counts the times the grid is drawn (not measured or placed).
class CountingPicker : public ThemePackPicker {
    Q_OBJECT

public:
    using ThemePackPicker::ThemePackPicker;
    // A running total. Tests compare two readings of it instead of expecting an exact number,
    // since showing and grabbing the widget may draw more than once.
    int drawn = 0;

protected:
    double layOut(double width, QPainter* paint) override
    {
        // The comparison adds 1 or 0, so a pass with a null painter leaves the total alone: one
        // measuring pass followed by one painting pass adds 1.
        drawn += paint != nullptr;
        return ThemePackPicker::layOut(width, paint);
    }
};

class AppearanceCardTest : public test::CardTest {
protected:
    // Replaces the sources of packs beyond the built-in ones, so the total is fixed: 29 built in,
    // 2 installed and 0 remote make 31.
    std::vector<Override> moreOverrides() override
    {
        return {theme::installedThemePacksProvider.overrideWithValue(
                    QList<theme::ThemePack>{installed("paper", "Paper"), installed("moss", "Moss")}),
                theme::remoteThemesProvider.overrideWithValue(AsyncValue<QList<theme::RemoteTheme>>::loading())};
    }
    // The parts share the same top edge and overlap, which does no harm because taps go to a part
    // by key and not by window position. They are made before host->show(), as Qt shows existing
    // children together with their parent.
    void SetUp() override
    {
        CardTest::SetUp();
        picker = place<ThemePackPicker>(0, 500, 900);
        fonts = place<FontPicker>(0, 520, 200);
        icons = place<AppIconPicker>(0, 520, 120);
        writing = place<WritingPicker>(0, 520, 200);
        glow = place<AmbientGlowToggle>(0, 520, 60);
        host->show();
        test::drainEvents(20);
    }
    // Changes a copy of the present settings and writes it back whole, so fields that the change
    // leaves alone keep their values, also those from an earlier store(). It waits until the
    // provider reports an equal value, so callers can check the parts straight after it.
    void store(const std::function<void(models::CompanionSettings&)>& change)
    {
        models::CompanionSettings next = settings();
        change(next);
        wait(repo->setCompanionSettings(next));
        waitFor([&] { return settings() == next; });
    }
    // Reads the database row and not the provider, so a test can tell a stored choice from a shown
    // one. A missing row and a row without a pack id both come back as nullopt.
    std::optional<QString> storedPack()
    {
        const auto row = wait(db->getAppStats());
        return row ? row->themePackId : std::nullopt;
    }

    ThemePackPicker* picker = nullptr;
    FontPicker* fonts = nullptr;
    AppIconPicker* icons = nullptr;
    WritingPicker* writing = nullptr;
    AmbientGlowToggle* glow = nullptr;
};

TEST_F(AppearanceCardTest, NothingStoredShowsTheDefaultsSelected)
{
    // Guards the totals below, which are 29 + 2. When a built-in pack is added, this number and
    // the 31 in the chip keys of this file have to change together.
    ASSERT_EQ(theme::builtInThemePacks().size(), 29);
    // The catalogue still loading adds nothing.
    EXPECT_EQ(picker->fullList().size(), 31);
    // The count is part of the chip's key, so finding the key also proves the number shown.
    ASSERT_NE(picker->hit(s("chip/All (31)")), nullptr);
    EXPECT_TRUE(picker->selected(s("chip/All (31)")));
    EXPECT_TRUE(picker->selected(s("pack/default")));
    EXPECT_EQ(fonts->selectedId(), s("default"));
    EXPECT_TRUE(fonts->selected(s("font/default")));
    EXPECT_TRUE(writing->selected(s("writing/match")));
    EXPECT_TRUE(writing->selected(s("size/13")));
    EXPECT_TRUE(icons->selected(s("icon/default")));
    EXPECT_EQ(icons->hit(s("icon/default"))->tooltip, s("Lilac"));
    EXPECT_TRUE(glow->on());
    EXPECT_TRUE(glow->selected(s("glow")));
    // The installed packs each get a remove button.
    EXPECT_NE(picker->hit(s("button/Remove Paper")), nullptr);
    EXPECT_NE(picker->hit(s("button/Remove Moss")), nullptr);
}

TEST_F(AppearanceCardTest, TheGridHasThreeColumnsFrom420PixelsElseTwo)
{
    EXPECT_EQ(ThemePackPicker::columnsFor(500), 3);
    // Three columns leave two gaps of 8 px, so a card is (500 - 16) / 3 = 161.33 px wide. Two
    // columns leave one gap: (419 - 8) / 2 = 205.5.
    EXPECT_DOUBLE_EQ(ThemePackPicker::cardWidthFor(500), (500.0 - 16) / 3);
    EXPECT_EQ(ThemePackPicker::columnsFor(420), 3);
    EXPECT_EQ(ThemePackPicker::columnsFor(419), 2);
    EXPECT_DOUBLE_EQ(ThemePackPicker::cardWidthFor(419), 205.5);

    // Ids come from shownPacks() so that the indexes follow the grid's own order. With three
    // columns, index 1 is the right neighbour of index 0, and index 3 starts the second row.
    const QList<theme::ThemePack> shown = picker->shownPacks();
    const QRectF first = picker->hit(s("pack/") + shown[0].id)->rect;
    const QRectF second = picker->hit(s("pack/") + shown[1].id)->rect;
    const QRectF fourth = picker->hit(s("pack/") + shown[3].id)->rect;
    EXPECT_NEAR(first.width(), 161.33, 0.01);
    EXPECT_DOUBLE_EQ(second.left() - first.right(), 8);
    EXPECT_DOUBLE_EQ(fourth.left(), first.left());
    EXPECT_DOUBLE_EQ(fourth.top() - first.bottom(), 8);

    // One pixel below the limit the grid has two columns, so now index 2 starts the second row, at
    // x = 0.
    picker->resize(419, 900);
    test::drainEvents(5);
    EXPECT_DOUBLE_EQ(picker->hit(s("pack/") + shown[0].id)->rect.width(), 205.5);
    EXPECT_DOUBLE_EQ(picker->hit(s("pack/") + shown[2].id)->rect.left(), 0);
}

TEST_F(AppearanceCardTest, ACategoryChipShowsOnlyItsPacksAndAllComesBack)
{
    ASSERT_TRUE(picker->tap(s("chip/Dark & Neon")));
    test::drainEvents(5);
    EXPECT_TRUE(picker->selected(s("chip/Dark & Neon")));
    EXPECT_FALSE(picker->selected(s("chip/All (31)")));
    const QList<theme::ThemePack> shown = picker->shownPacks();
    // Without this an empty list would let the loop pass with nothing checked.
    ASSERT_FALSE(shown.isEmpty());
    for (const theme::ThemePack& pack : shown) {
        EXPECT_EQ(pack.category, theme::ThemeCategory::darkNeon) << pack.id.toStdString();
        EXPECT_NE(picker->hit(s("pack/") + pack.id), nullptr);
    }
    // Installed packs are classic: only under "All".
    EXPECT_EQ(picker->hit(s("pack/paper")), nullptr);
    // Tapping the selected chip keeps it.
    picker->tap(s("chip/Dark & Neon"));
    test::drainEvents(5);
    EXPECT_TRUE(picker->selected(s("chip/Dark & Neon")));
    // The key still carries 31 while another filter is on: the number counts the whole list and
    // not the packs shown at the moment.
    picker->tap(s("chip/All (31)"));
    test::drainEvents(5);
    EXPECT_EQ(picker->shownPacks().size(), 31);
    EXPECT_NE(picker->hit(s("pack/paper")), nullptr);
}

TEST_F(AppearanceCardTest, ATapStoresThePackAndClearsTheTuningsOverrides)
{
    models::AmbientTuning tuning = c().read(state::ambientTuningProvider);
    tuning.particleOverride = s("koiPond");
    tuning.soundOverride = s("rain");
    wait(repo->setAmbientTuning(tuning));
    // The override has to be seen in the provider before the tap. Otherwise the later wait for its
    // absence could end on the state from before it was set.
    waitFor([&] { return c().read(state::ambientTuningProvider).particleOverride.has_value(); });

    const QString other = theme::builtInThemePacks()[3].id;
    ASSERT_TRUE(picker->tap(s("pack/") + other));
    waitFor([&] { return storedPack() == other && picker->selected(s("pack/") + other); });
    // A wait of its own, so the test does not assume that the pack and the cleared tuning arrive
    // together.
    waitFor([&] {
        const models::AmbientTuning now = c().read(state::ambientTuningProvider);
        return !now.particleOverride && !now.soundOverride;
    });
    EXPECT_FALSE(picker->selected(s("pack/default")));

    // "default" is stored as none.
    picker->tap(s("pack/default"));
    waitFor([&] { return !storedPack() && picker->selected(s("pack/default")); });

    // A stored id no pack has selects no card.
    wait(repo->setThemePack(s("gone")));
    // currentId() gives the stored id even when no pack has it, which makes it the sign that the
    // write has arrived. The cards could not give that sign, as none of them is to be selected.
    waitFor([&] { return picker->currentId() == s("gone"); });
    // The keys include the category chips, and the "All" chip is rightly selected, so the check is
    // limited to keys that start with "pack/".
    for (const QString& key : picker->hitKeys())
        if (key.startsWith(s("pack/")))
            EXPECT_FALSE(picker->selected(key)) << key.toStdString();
}

TEST_F(AppearanceCardTest, TheGridIsDrawnOnceUntilItChangesAndRepaintsCopyIt)
{
    // Added after the host was shown, and Qt does not show such a child by itself, hence the
    // show() call that follows.
    auto* grid = place<CountingPicker>(0, 500, 900);
    grid->show(); // over the fixture's parts
    test::drainEvents(20);
    const QImage before = grid->grab().toImage();
    // Read after grab(), because grabbing renders the widget too. This is the base that plain
    // repaints must not raise.
    const int drawn = grid->drawn;
    // A picker that never drew would pass the equality check below, so at least one drawing is
    // required first.
    ASSERT_GT(drawn, 0);
    // Repainted for what lies under it (a moving backdrop behind the panel).
    grid->repaint();
    // repaint() paints at once instead of queueing an event, so the count can be read on the next
    // line. The partial repaint must be served from the kept picture just like the full one.
    grid->repaint(QRect(0, 0, 100, 100));
    EXPECT_EQ(grid->drawn, drawn);
    EXPECT_EQ(grid->grab().toImage(), before);

    // A new choice is drawn: the chosen card shows it.
    const QString other = theme::builtInThemePacks()[3].id;
    ASSERT_TRUE(grid->tap(s("pack/") + other));
    waitFor([&] { return grid->selected(s("pack/") + other); });
    test::drainEvents(20);
    grid->repaint();
    EXPECT_GT(grid->drawn, drawn);
    // The card has fractional edges; toAlignedRect() gives the smallest whole-pixel rectangle
    // around them, so the cut-out takes in the border. Comparing the card alone ties the
    // difference to the choice, not to some other part of the grid.
    const QRect card = grid->hit(s("pack/") + other)->rect.toAlignedRect();
    EXPECT_NE(grid->grab().toImage().copy(card), before.copy(card));

    // An online pack's picture that arrives is drawn.
    const int chosen = grid->drawn;
    // The signal is emitted by hand and nothing is downloaded; names under .invalid are reserved
    // and never resolve.
    emit theme::NetworkThemeImages::instance().arrived(s("https://themes.invalid/a.png"));
    grid->repaint();
    EXPECT_GT(grid->drawn, chosen);
}

TEST_F(AppearanceCardTest, StoredFontsAndSizesSelectWhatMatchesExactly)
{
    store([](models::CompanionSettings& c) {
        c.appFont = s("nunito");
        c.writingFont = s("caveat");
        c.writingSize = 14;
    });
    EXPECT_TRUE(fonts->selected(s("font/nunito")));
    EXPECT_EQ(theme::AppTheme::fontById(s("nunito")).label, s("Soft"));
    EXPECT_TRUE(writing->selected(s("writing/caveat")));
    EXPECT_EQ(writing->chipFamily(), s("Caveat"));
    // QString::number() writes 13.0 as "13", which is the form the size keys have. The stored 14
    // lies between the chips 13 and 17 and must not light up the nearer one.
    for (double size : WritingPicker::kSizes)
        EXPECT_FALSE(writing->selected(s("size/") + QString::number(size)));

    // Unknown ids: the app font falls back to "Tavrin", the others select none.
    store([](models::CompanionSettings& c) {
        c.appFont = s("comic");
        c.writingFont = s("comic");
        c.appIcon = s("teal");
    });
    EXPECT_TRUE(fonts->selected(s("font/default")));
    // The prefix test leaves the size chips out of this check, since the picker lists them among
    // the same keys.
    for (const QString& key : writing->hitKeys())
        EXPECT_FALSE(key.startsWith(s("writing/")) && writing->selected(key)) << key.toStdString();
    for (const QString& key : icons->hitKeys())
        EXPECT_FALSE(icons->selected(key)) << key.toStdString();
}

TEST_F(AppearanceCardTest, TapsStoreTheirOneField)
{
    // Four taps follow each other with no wait. Each has to change its own field of the latest
    // settings: if one wrote back a copy read before an earlier tap took effect, that earlier
    // choice would be lost and the wait below would run out.
    fonts->tap(s("font/hand"));
    writing->tap(s("writing/lora"));
    writing->tap(s("size/17"));
    icons->tap(s("icon/mint"));
    waitFor([&] {
        const auto c = settings();
        return c.appFont == s("hand") && c.writingFont == s("lora") && c.writingSize == 17 && c.appIcon == s("mint");
    });
    EXPECT_TRUE(icons->selected(s("icon/mint")));
    EXPECT_TRUE(writing->selected(s("size/17")));

    glow->tap(s("glow"));
    waitFor([&] { return !glow->on(); });
    EXPECT_FALSE(glow->selected(s("glow")));
}

TEST_F(AppearanceCardTest, AnOutOfRangeWritingSizeDecodesTo22AndSelectsNoChip)
{
    // Writes the JSON column directly, so the decoder meets the number 99 itself and has to bring
    // it down to 22, the upper end of the range.
    storeRawSettings(R"({"writingSize":99})");
    waitFor([&] { return settings().writingSize == 22; });
    for (double size : WritingPicker::kSizes)
        EXPECT_FALSE(writing->selected(s("size/") + QString::number(size)));
}

TEST_F(AppearanceCardTest, ASelectedCardHasItsAccentBorderAndCheckBadge)
{
    theme::ThemePack pack = installed("plain", "Plain");
    theme::TavrixColors current = theme::TavrixColors::dark();
    current.accent = 0xFFFFD54F; // bright: a black mark
    current.border = 0xFF303030;
    const QRectF rect(10, 10, 161.33, ThemeCard::height());
    // Captures the colours by reference, so a change to current between two calls shows in the
    // next image. The painter is ended before the image is returned, so nothing is still painting
    // on it.
    auto draw = [&](bool selected) {
        QImage image(190, 140, QImage::Format_ARGB32_Premultiplied);
        image.fill(0xFF000000);
        QPainter p(&image);
        ThemeCard::paint(p, rect, pack, selected, current, 0);
        p.end();
        return image;
    };
    const QImage on = draw(true), off = draw(false);
    // The border along the left edge, 1.5 px of the accent, only when selected.
    const QImage leftEdge = on.copy(10, 40, 2, 40);
    // The cut-out has 2 x 40 = 80 pixels. A border of 1.5 px fills the first column and half of
    // the second, and the half-covered pixels may be too dim to count, so the full column's 40 are
    // enough.
    EXPECT_GE(test::pixelsNear(leftEdge, current.accent, 60), 40);
    EXPECT_EQ(test::pixelsNear(off.copy(10, 40, 2, 40), current.accent, 60), 0);
    // The 17 px check badge at the top right of the strip.
    const QImage badge = on.copy(int(rect.right()) - 24, 17, 17, 17);
    // The card's right edge is at 171.33, so the cut-out starts at x = 171 - 24 = 147. It has 17 x
    // 17 = 289 pixels; asking for more than 120 of the accent leaves room for the mark and for
    // smoothed edges.
    EXPECT_GT(test::pixelsNear(badge, current.accent, 40), 120);
    // The mark on a bright accent is black, on a dark one white.
    EXPECT_GT(test::pixelsNear(badge, 0xFF000000, 60), 8);
    EXPECT_EQ(test::pixelsNear(off.copy(int(rect.right()) - 24, 17, 17, 17), current.accent, 40), 0);
    current.accent = 0xFF3949AB;
    const QImage dark = draw(true).copy(int(rect.right()) - 24, 17, 17, 17);
    EXPECT_GT(test::pixelsNear(dark, 0xFFFFFFFF, 60), 8);
    EXPECT_EQ(test::pixelsNear(dark, 0xFF000000, 60), 0);
}

} // namespace
} // namespace tavrin::widgets::settings

#include "appearance_card_test.moc"
