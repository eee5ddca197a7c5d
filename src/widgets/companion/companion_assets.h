#pragma once

// The companion's sprite atlas and sheet, loaded once per run on the first
// view's demand and shared by every view. A load that fails is kept as it
// is (no atlas, or a null sheet) and not tried again: the views stay empty.

#include "models/companion/companion_atlas.h"
#include "platform/base/async.h"

#include <QFuture>
#include <QImage>
#include <QPromise>

#include <memory>
#include <optional>

namespace tavrin::widgets::companion {

using AtlasPtr = std::shared_ptr<const models::CompanionAtlas>;

class CompanionAssets {
public:
    static constexpr const char* kAtlasKey = "companion/companion_atlas.json";
    static constexpr const char* kSheetKey = "companion/companion_atlas.png";

    static CompanionAssets& instance();

    // The parsed atlas; null when it cannot be read or parsed. Every caller
    // shares the first call's load.
    Task<AtlasPtr> atlas();
    // The decoded sheet (its first frame, at its own size); a null image
    // when it cannot be read or decoded.
    Task<QImage> sheet();

    // Both loads have ended, well or not.
    bool loaded() const { return m_atlas.done && m_sheet.done; }
    // What the ended loads gave; null before.
    AtlasPtr loadedAtlas() const { return m_atlas.done.value_or(nullptr); }
    QImage loadedSheet() const { return m_sheet.done.value_or(QImage()); }
    // Loads started since the run began or the last forget: two once a
    // companion has been shown.
    int loadsStarted() const { return m_loadsStarted; }

    // Forgets both loads so that the next call reads the assets again; for
    // tests that change them. A load still running lands nowhere.
    void forget();

private:
    template <typename T>
    struct Slot {
        std::optional<QFuture<T>> pending;
        std::optional<T> done;
    };

    CompanionAssets() = default;
    static Task<void> loadAtlas(int generation, std::shared_ptr<QPromise<AtlasPtr>> promise);
    static Task<void> loadSheet(int generation, std::shared_ptr<QPromise<QImage>> promise);

    Slot<AtlasPtr> m_atlas;
    Slot<QImage> m_sheet;
    int m_generation = 0;
    int m_loadsStarted = 0;
};

} // namespace tavrin::widgets::companion
