// The product tour: when it starts by itself, what closing stores, its
// keys, where the card goes and what the scrim paints.
#include "widgets/app_scope_fixture.h"

#include "state/settings/companion_settings_provider.h"
#include "state/workspace/shell_flags.h"
#include "theme/app_colors.h"
#include "theme/bunny_coat.h"
#include "widgets/companion/companion_view.h"
#include "widgets/onboarding/pro_tour.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace tavrin::widgets {
namespace {

// The first tests check the tour's geometry and its scrim with plain numbers and small images. The
// others mount the overlay on a host backed by a database, wait for the settings to load first,
// and start the tour by the stored marker or by startProTour(). Keys, card clicks and next() then
// move through stops 0 to 9, and closing ends the running state and may write guideSeen to the
// stored JSON. Changes to the overlay are checked at once, whereas stored values are polled
// because they are written through the database.
QString q(const char* s) { return QString::fromUtf8(s); }

// Runs from 0 for equal colours to 765 for black against white; alpha plays no part.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// ---- pure parts ----

TEST(TourPlacementTest, CardGoesBelowAboveOrOverTheHole)
{
    const QSizeF window(1360, 860);
    struct Case {
        std::optional<QRectF> anchor;
        QSizeF window;
        QRectF card; // with a card 300 tall
    };
    // The hole is the anchor grown by 8 px on each side and clipped to the window. For the first
    // case it ends at 38 + 8 = 46, and the card starts 14 px lower at 60; its left edge is 1360 -
    // 16 - 360 = 984. Placement above reserves 330 px whatever the card's height, so y is 692 - 14
    // - 330 = 348. The narrow window leaves 16 px on either side: 599 - 32 = 567.
    const Case cases[] = {
        // A top-bar button: below it, pushed inside the right margin.
        {QRectF(1320, 10, 28, 28), window, QRectF(984, 60, 360, 300)},
        // The timeline: no room below or above, so over it, 24 px down.
        {QRectF(0, 300, 1360, 540), window, QRectF(500, 316, 360, 300)},
        // Near the bottom: above.
        {QRectF(600, 700, 100, 60), window, QRectF(470, 692 - 14 - 330, 360, 300)},
        // No anchor: centred, wider.
        {std::nullopt, window, QRectF(470, 280, 420, 300)},
        // Wholly outside the window: as none.
        {QRectF(2000, 100, 50, 50), window, QRectF(470, 280, 420, 300)},
        // A narrow window: across the bottom wherever the hole is.
        {QRectF(10, 10, 40, 40), QSizeF(599, 860), QRectF(16, 860 - 20 - 300, 567, 300)},
        // Too short for the card over the hole: kept at 16, not undefined.
        {QRectF(0, 40, 1360, 200), QSizeF(1360, 300), QRectF(500, 16, 360, 300)},
    };
    for (const Case& c : cases) {
        const auto hole = tourHole(c.anchor, c.window);
        // On failure the anchor's x tells which case it was, with -1 for no anchor.
        EXPECT_EQ(placeTourCard(hole, c.window, 300), c.card) << (c.anchor ? c.anchor->x() : -1);
    }
    // Even grown by 8 px this anchor ends at -42, outside the window, so there is no hole.
    EXPECT_FALSE(tourHole(QRectF(-100, -100, 50, 50), window));
    // Growing gives x from -8 to 1368 and y from 292 to 848; clipping trims the sides to 0 and
    // 1360.
    EXPECT_EQ(*tourHole(QRectF(0, 300, 1360, 540), window), QRectF(0, 292, 1360, 556));
}

TEST(SpotlightPainterTest, ScrimHoleAndRing)
{
    QImage img(600, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        SpotlightPainter{std::nullopt, 0xFFFF0000}.paint(p, img.size());
    }
    // This is the scrim's colour over white, with a total of 3 allowed for rounding.
    EXPECT_LE(distance(img.pixel(300, 200), 0xFF4C4D53), 3);

    img.fill(Qt::white);
    {
        QPainter p(&img);
        SpotlightPainter{QRectF(100, 100, 300, 200), 0xFFFF0000}.paint(p, img.size());
    }
    EXPECT_EQ(img.pixel(250, 200), qRgb(255, 255, 255)); // the hole is untouched
    EXPECT_LE(distance(img.pixel(20, 20), 0xFF4C4D53), 3);
    // The ring: 2 px of accent on the hole's edge, glow beside it.
    const QRgb ring = img.pixel(100, 200);
    // The accent is pure red, so a pixel on the ring has much red and little green.
    EXPECT_GT(qRed(ring), 200);
    EXPECT_LT(qGreen(ring), 90);
    // Six px outside the edge. The scrim alone has slightly less red than green there (0x4C
    // against 0x4D), so a surplus of red can only come from the glow.
    const QRgb outside = img.pixel(94, 200);
    EXPECT_GT(qRed(outside), qGreen(outside) + 8); // tinted by the glow

    // A hole thinner than 4 px: an unbroken scrim.
    img.fill(Qt::white);
    {
        QPainter p(&img);
        SpotlightPainter{QRectF(300, 200, 3, 3), 0xFFFF0000}.paint(p, img.size());
    }
    // This pixel lies inside the 3 by 3 hole and still has the scrim's colour.
    EXPECT_LE(distance(img.pixel(301, 201), 0xFF4C4D53), 3);
}

// ---- the overlay over a real repository ----

class ProTourTest : public test::AppScopeTest {
protected:
    std::vector<Override> moreOverrides() override
    {
        return {theme::appColorsProvider.overrideWithValue(theme::TavrixColors::dark())};
    }
    void TearDown() override
    {
        // Empty unless asTheApp() took the marker away; putting it back keeps later tests in this
        // process under it.
        if (!hadMarker.isEmpty())
            qputenv("TAVRIN_TEST_RUN", hadMarker);
        test::AppScopeTest::TearDown();
    }

    // Outside our test runner's marker, as the app runs.
    void asTheApp()
    {
        // The value is saved before it is unset, for TearDown() to restore.
        hadMarker = qgetenv("TAVRIN_TEST_RUN");
        qunsetenv("TAVRIN_TEST_RUN");
    }
    // A stored record as given, with a coat colour beside the marker.
    void storeJson(const QByteArray& json)
    {
        // An UPDATE changes only rows that exist, so settings are first saved in the ordinary way
        // and their JSON is then replaced.
        test::await(repo->setCompanionSettings(models::CompanionSettings{}));
        QJsonObject record = QJsonDocument::fromJson(json).object();
        // An extra field that closing the tour must leave alone. The 64-bit type is needed because
        // 0xFF123456 does not fit a signed 32-bit integer.
        record[q("colour")] = qint64(0xFF123456);
        const QString text = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
        // Written by SQL because values such as "x" or 9.7 are to reach the reader exactly as
        // given.
        wait(db->run([text](sql::Executor& e) {
            e.execute(QStringLiteral("UPDATE \"app_stats\" SET \"companion_json\" = ?"), {text},
                      {QStringLiteral("app_stats")}, sql::WriteKind::UpdateOrDelete);
            return 0;
        }));
    }
    // A missing row or missing JSON gives an empty object, in which guideSeen reads as 0.
    QJsonObject stored()
    {
        const auto stats = wait(db->getAppStats());
        if (!stats || !stats->companionJson)
            return {};
        return QJsonDocument::fromJson(stats->companionJson->toUtf8()).object();
    }
    // The overlay gets the host's size by hand before the host is shown; tests that place holes
    // and cards depend on that size.
    ProTourOverlay* mount()
    {
        overlay = new ProTourOverlay(host);
        overlay->setGeometry(host->rect());
        host->show();
        return overlay;
    }
    bool loaded()
    {
        return test::waitUntil([&] { return c().read(state::companionSettingsLoadedProvider); });
    }
    // The event goes straight to the overlay, so keyboard focus does not matter. The result is
    // false when the key was left unhandled.
    bool key(int k, bool repeat = false)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(overlay, &e);
        return e.isAccepted();
    }

    QByteArray hadMarker;
    ProTourOverlay* overlay = nullptr;
};

TEST_F(ProTourTest, TheMarkerDecidesTheAutomaticStart)
{
    asTheApp();
    struct Case {
        QByteArray json; // empty: no stored record
        qint64 reads;
        bool starts;
    };
    // Fractions are cut off, so 9.7 reads as 9, while text and negative numbers read as 0. Values
    // below 10 start the tour; 10 and above do not. The case without a record has to come first,
    // since closing its tour stores one and nothing here removes it.
    const Case cases[] = {
        {"", 0, true},
        {R"({"guideSeen":3})", 3, true},
        {R"({"guideSeen":9.7})", 9, true},
        {R"({"guideSeen":"x"})", 0, true},
        {R"({"guideSeen":-5})", 0, true},
        {R"({"guideSeen":10})", 10, false},
        {R"({"guideSeen":1048576})", 1048576, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.json.toStdString());
        if (!each.json.isEmpty())
            storeJson(each.json);
        ASSERT_TRUE(loaded());
        // From the second case on, loaded() is already true and the provider can still hold the
        // previous case's value, so the new one is awaited before mounting.
        ASSERT_TRUE(test::waitUntil(
            [&] { return c().read(state::companionSettingsProvider).guideSeenVersion == each.reads; }));
        test::drainEvents(30);
        mount();
        // Gives an automatic start time to happen, which the cases that expect none need as well.
        test::drainEvents(30);
        EXPECT_EQ(overlay->tourVisible(), each.starts);
        EXPECT_EQ(c().read(state::tourRunningProvider), each.starts);
        if (each.starts) {
            EXPECT_EQ(overlay->index(), 0);
            ASSERT_TRUE(overlay->card());
            EXPECT_EQ(overlay->card()->primaryLabel(), q("Show me"));
            EXPECT_FALSE(overlay->drawnHole()); // centred over an unbroken scrim
            EXPECT_EQ(overlay->card()->width(), 420);
            overlay->close();
            EXPECT_FALSE(c().read(state::tourRunningProvider));
            // Closing stores 11, whatever lower value was there before.
            EXPECT_TRUE(test::waitUntil([&] { return stored().value(q("guideSeen")).toInt() == 11; }));
            if (!each.json.isEmpty())
                EXPECT_EQ(stored().value(q("colour")).toInteger(), 0xFF123456); // the rest kept
        }
        // The start is decided for a newly mounted overlay, so every case needs its own.
        delete overlay;
        overlay = nullptr;
    }
}

TEST_F(ProTourTest, ARequestedTourOverAFinishedOneStoresNothing)
{
    storeJson(R"({"guideSeen":10})");
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(test::waitUntil([&] { return c().read(state::companionSettingsProvider).guideSeenVersion == 10; }));
    mount();
    test::drainEvents(30);
    EXPECT_FALSE(overlay->tourVisible());
    state::startProTour(c());
    EXPECT_TRUE(overlay->tourVisible());
    overlay->close();
    // A write would arrive late, so time is allowed before checking that 10 was not raised to 11.
    test::drainEvents(50);
    EXPECT_EQ(stored().value(q("guideSeen")).toInt(), 10);
}

TEST_F(ProTourTest, UnderTheTestMarkerOnlyRequestsStartIt)
{
    // asTheApp() is not called here, so the marker must be present; without a record the tour
    // would otherwise start by itself.
    ASSERT_TRUE(ProTourOverlay::inTest());
    ASSERT_TRUE(loaded());
    mount();
    test::drainEvents(30);
    EXPECT_FALSE(overlay->tourVisible());
    EXPECT_FALSE(overlay->isVisible());
    state::startProTour(c());
    EXPECT_TRUE(overlay->tourVisible());
    EXPECT_TRUE(c().read(state::tourRunningProvider));
}

TEST_F(ProTourTest, KeysWalkTheStops)
{
    ASSERT_TRUE(loaded());
    mount();
    state::startProTour(c());
    ASSERT_TRUE(overlay->tourVisible());
    EXPECT_TRUE(key(Qt::Key_Left)); // handled, nothing changes
    EXPECT_EQ(overlay->index(), 0);
    EXPECT_TRUE(key(Qt::Key_Right));
    key(Qt::Key_Right, true); // a held key: its repeats do nothing
    key(Qt::Key_Right, true);
    EXPECT_EQ(overlay->index(), 1);
    // Space and Return both go forward, from 1 to 2 to 3.
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(overlay->index(), 3);
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(overlay->index(), 2);
    EXPECT_FALSE(key(Qt::Key_A));
    // Three steps from stop 2 reach 5, well away from the start, so the restart below is visible.
    key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Right);
    ASSERT_EQ(overlay->index(), 5);
    // A request mid-tour starts over.
    state::startProTour(c());
    EXPECT_EQ(overlay->index(), 0);
    EXPECT_TRUE(overlay->tourVisible());
    // Nine steps from 0 reach the last stop, where the next forward key closes the tour instead of
    // moving on.
    for (int i = 0; i < 9; ++i)
        key(Qt::Key_Right);
    ASSERT_EQ(overlay->index(), 9);
    EXPECT_EQ(overlay->card()->primaryLabel(), q("Start planning"));
    EXPECT_TRUE(key(Qt::Key_Enter));
    EXPECT_FALSE(overlay->tourVisible());
    EXPECT_FALSE(c().read(state::tourRunningProvider));
    EXPECT_TRUE(test::waitUntil([&] { return stored().value(q("guideSeen")).toInt() == 11; }));

    // Escape ends the tour from its first stop, without walking to the end.
    state::startProTour(c());
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(overlay->tourVisible());
}

TEST_F(ProTourTest, CardButtonsByStop)
{
    ASSERT_TRUE(loaded());
    mount();
    state::startProTour(c());
    for (int i = 0; i < kTourStops; ++i) {
        SCOPED_TRACE(i);
        // Fetched anew on every pass, because each stop has its own card.
        TourCard* card = overlay->card();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->index(), i);
        // Skip shows on stops 0 to 8 and Back on 1 to 8; the last stop has only the primary
        // button.
        EXPECT_EQ(card->skipRect().has_value(), i < 9);
        EXPECT_EQ(card->backRect().has_value(), i > 0 && i < 9);
        EXPECT_EQ(card->demo()->demo(), tourStops().at(i).demo);
        EXPECT_EQ(card->demo()->height(), i == 0 ? 150 : 132);
        // Only the first stop has the companion, in its demo's lower right corner.
        ASSERT_EQ(card->companion() != nullptr, i == 0);
        if (i == 0) {
            const auto* bunny = card->companion();
            EXPECT_EQ(bunny->parentWidget(), card->demo());
            // The 44 px figure ends 10 px from the demo's right edge and, at 100 + 44 = 144, 6 px
            // above its bottom at 150.
            EXPECT_EQ(bunny->geometry(), QRect(card->demo()->width() - 54, 100, 44, 44));
            EXPECT_EQ(bunny->animation(), QStringLiteral("happy"));
            EXPECT_FALSE(bunny->mirrored());
            EXPECT_EQ(bunny->coat(), c().read(theme::bunnyCoatProvider));
        }
        if (i == 2) {
            // "Back" steps back; the card is a new one.
            const QPoint at = card->backRect()->center();
            QMouseEvent press(QEvent::MouseButtonPress, at, card->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, card->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(card, &press);
            QCoreApplication::sendEvent(card, &release);
            EXPECT_EQ(overlay->index(), 1);
            // Returns to stop 2 so the loop's count still matches, and the card is read again
            // because the old pointer belongs to a replaced one.
            overlay->next();
            card = overlay->card();
        }
        const QPoint at = card->primaryRect().center();
        QMouseEvent release(QEvent::MouseButtonRelease, at, card->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        // The release alone works the primary button. On stop 9 it closes the tour, which the
        // check after the loop relies on.
        QCoreApplication::sendEvent(card, &release);
    }
    EXPECT_FALSE(overlay->tourVisible());
}

TEST_F(ProTourTest, AnchorsPlaceTheHoleAndTheCard)
{
    ASSERT_TRUE(loaded());
    mount();
    state::startProTour(c());
    // Anchors are given in global coordinates, while holes and cards are measured within the
    // overlay, so each rectangle is shifted by the overlay's origin.
    const QPointF origin = overlay->mapToGlobal(QPointF(0, 0));
    state::TourAnchors anchors;
    anchors.insert(state::TourTarget::settings, QRectF(1320, 10, 28, 28).translated(origin));
    anchors.insert(state::TourTarget::timeline, QRectF(0, 300, 1360, 540).translated(origin));
    c().read(state::tourAnchorsProvider.notifier()).set(anchors);
    test::drainEvents(20);
    overlay->next(); // the timeline
    // The result of the wait is ignored on purpose: the comparison after it prints the actual hole
    // if it never arrives.
    test::waitUntil([&] { return overlay->drawnHole() == QRectF(0, 292, 1360, 556); }, 2000);
    EXPECT_EQ(overlay->drawnHole(), QRectF(0, 292, 1360, 556));
    EXPECT_EQ(overlay->card()->pos(), QPoint(500, 316));
    // Seven steps from stop 1 lead to stop 8, and its card lands where the placement table puts it
    // for the same button.
    for (int i = 0; i < 7; ++i)
        overlay->next(); // to "Make it yours", the settings button
    EXPECT_EQ(overlay->card()->pos(), QPoint(984, 60));
    // Measured again while shown: the card follows.
    anchors.insert(state::TourTarget::settings, QRectF(-500, -500, 20, 20).translated(origin));
    c().read(state::tourAnchorsProvider.notifier()).set(anchors);
    // The settings anchor is now wholly outside the window, so the card takes its wider,
    // anchorless form and the hole disappears.
    EXPECT_TRUE(test::waitUntil([&] { return overlay->card()->width() == 420 && !overlay->drawnHole(); }, 2000));
}

} // namespace
} // namespace tavrin::widgets
