/*
 * Sends four remarks through the companion's provider and checks what a listener receives. The
 * notifier turns each remark into a reply with a running count and publishes it as the provider's
 * new state, which starts out empty. The random source is scripted, so whether a face is added,
 * and which one, is the same on each run. The listener has to be in place before the first remark,
 * since it collects events as they happen.
 */
#include "state/companion/companion_controller.h"

#include "support/fixed_face_random.h"

#include <gtest/gtest.h>

using namespace tavrin;
using state::CompanionController;
using state::CompanionSpeech;
using state::companionProvider;

namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

} // namespace

TEST(CompanionController, EveryRemarkReachesListenersDressedAndCounted)
{
    auto dice = std::make_shared<test::FixedFaceRandom>(QList<double>{0.9, 0.9, 0.2, 0.1}, QList<qsizetype>{0});
    ProviderContainer container(
        {companionProvider.overrideWith([dice] { return std::make_unique<CompanionController>(dice); })});
    EXPECT_EQ(container.read(companionProvider), std::nullopt);

    QList<CompanionSpeech> heard;
    auto sub = container.listen(companionProvider, [&](const std::optional<CompanionSpeech>& s) {
        if (s)
            heard.append(*s);
    });
    CompanionController& companion = container.read(companionProvider.notifier());
    companion.remark(q("No room there"));
    // Both replies are equal, yet both must arrive. The counts 1 and 2 tell them apart.
    companion.remark(q("No room there")); // the same words again
    companion.remark(q("Mail came in"), q("happy"));
    companion.remark(q("New build"), std::nullopt, q("content"));

    ASSERT_EQ(heard.size(), 4);
    EXPECT_EQ(heard[0].reply, (models::CompanionReply{q("No room there"), std::nullopt, std::nullopt}));
    EXPECT_EQ(heard[1].reply, heard[0].reply);
    EXPECT_EQ(heard[0].count, 1);
    EXPECT_EQ(heard[1].count, 2);
    EXPECT_EQ(heard[2].reply, (models::CompanionReply{q("Mail came in (◕‿◕)"), q("happy"), std::nullopt}));
    EXPECT_EQ(heard[3].reply.text, q("New build")); // dressed by chance, but "content" has no faces
    EXPECT_EQ(companion.remarkCount(), 4);
    EXPECT_EQ(container.read(companionProvider), heard[3]);
}
