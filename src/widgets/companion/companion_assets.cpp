/*
 * Reads and decodes the two companion assets once and hands the results to whoever asks. The first
 * call to atlas() or sheet() stores a future in its slot and starts the load; calls made meanwhile
 * await that same future, and later ones get the kept result. Failures are logged and end as a
 * null value, so waiters resume without an exception. A generation number keeps a load begun
 * before forget() out of the slots.
 */
#include "widgets/companion/companion_assets.h"

#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "platform/files/app_assets.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QPromise>

namespace tavrin::widgets::companion {

namespace {

QByteArray assetBytes(const char* key)
{
    std::optional<QByteArray> bytes = files::readAppAsset(QString::fromLatin1(key));
    if (!bytes)
        throw FormatError(QStringLiteral("the asset %1 is missing").arg(QString::fromLatin1(key)));
    return std::move(*bytes);
}

// A promise kept until its load ends; every view awaits its future.
template <typename T>
std::shared_ptr<QPromise<T>> started(std::optional<QFuture<T>>& pending)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    pending = promise->future();
    return promise;
}

template <typename T>
void finish(QPromise<T>& promise, T value)
{
    promise.addResult(std::move(value));
    promise.finish();
}

} // namespace

CompanionAssets& CompanionAssets::instance()
{
    static CompanionAssets assets;
    return assets;
}

Task<AtlasPtr> CompanionAssets::atlas()
{
    // A copy: QCoro's return_value moves from an lvalue it is given, and
    // would empty the kept atlas.
    if (m_atlas.done)
        co_return AtlasPtr(*m_atlas.done);
    if (!m_atlas.pending) {
        ++m_loadsStarted;
        fireAndLog(QStringLiteral("loading the companion atlas"), loadAtlas(m_generation, started(m_atlas.pending)));
    }
    // A copy in the coroutine's own frame: forget() may empty the slot while this call is
    // suspended.
    const QFuture<AtlasPtr> pending = *m_atlas.pending;
    co_return co_await pending;
}

Task<QImage> CompanionAssets::sheet()
{
    if (m_sheet.done)
        co_return QImage(*m_sheet.done);
    if (!m_sheet.pending) {
        ++m_loadsStarted;
        fireAndLog(QStringLiteral("loading the companion sheet"), loadSheet(m_generation, started(m_sheet.pending)));
    }
    const QFuture<QImage> pending = *m_sheet.pending;
    co_return co_await pending;
}

Task<void> CompanionAssets::loadAtlas(int generation, std::shared_ptr<QPromise<AtlasPtr>> promise)
{
    AtlasPtr atlas;
    try {
        atlas = co_await offThread([] {
            const QByteArray bytes = assetBytes(kAtlasKey);
            return std::make_shared<const models::CompanionAtlas>(
                models::CompanionAtlas::parse(QString::fromUtf8(bytes)));
        });
    } catch (...) {
        debugLine(QStringLiteral("the companion atlas"), std::current_exception());
    }
    CompanionAssets& self = instance();
    // After forget() the numbers differ, say 0 against 1, and the result is not kept. A null atlas
    // is kept too: done then holds a value, which stops another try.
    if (self.m_generation == generation)
        self.m_atlas.done = atlas;
    // Runs for an outdated load as well, or its waiters would not get a result. It follows the
    // store, so a resumed waiter already finds the slot filled.
    finish(*promise, atlas);
}

Task<void> CompanionAssets::loadSheet(int generation, std::shared_ptr<QPromise<QImage>> promise)
{
    QImage sheet;
    try {
        sheet = co_await offThread([] {
            QByteArray bytes = assetBytes(kSheetKey);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            QImage image = reader.read();
            if (image.isNull())
                throw FormatError(QStringLiteral("the companion sheet does not decode: ") + reader.errorString());
            // The format multiplied() works in, so tinting need not convert the sheet again.
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        });
    } catch (...) {
        debugLine(QStringLiteral("the companion sheet"), std::current_exception());
    }
    CompanionAssets& self = instance();
    if (self.m_generation == generation)
        self.m_sheet.done = sheet;
    finish(*promise, sheet);
}

void CompanionAssets::forget()
{
    ++m_generation;
    m_atlas = {};
    m_sheet = {};
    m_loadsStarted = 0;
}

} // namespace tavrin::widgets::companion
