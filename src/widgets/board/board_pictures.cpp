/*
 * Keeps one entry per path and fills it from a background read. picture() answers at once with
 * what is known, and load() later replaces the entry and emits arrived(), after which asking again
 * gives the result.
 */
#include "widgets/board/board_pictures.h"

#include "platform/base/async.h"
#include "platform/base/off_thread.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

namespace tavrin::widgets::board {

namespace {

constexpr int kDecodeWidth = 720;

ItemPicture readPicture(const QString& path)
{
    ItemPicture out;
    out.fileExists = QFileInfo(path).isFile();
    if (!out.fileExists)
        return out;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling while reading avoids holding the full-size image. 4000 × 3000 becomes 720 × 540; the
    // minimum of 1 stops a very flat picture from rounding to height 0.
    if (size.width() > kDecodeWidth)
        reader.setScaledSize(QSize(kDecodeWidth, std::max(1, size.height() * kDecodeWidth / size.width())));
    out.image = reader.read();
    out.failed = out.image.isNull();
    return out;
}

Task<void> load(QPointer<BoardPictures> owner, QHash<QString, ItemPicture>* into, QString path)
{
    ItemPicture read = co_await offThread([path] { return readPicture(path); });
    // The hash belongs to the owner, so the owner must be checked before it is touched.
    if (!owner)
        co_return;
    into->insert(path, std::move(read));
    emit owner->arrived();
}

} // namespace

// The pending entry goes in before the read starts, so asking again meanwhile starts no second
// one. Missing and failed results are kept too. The pointer leads into the hash and may not
// survive a later insertion, so use it at once.
const ItemPicture* BoardPictures::picture(const QString& path)
{
    auto it = m_pictures.find(path);
    if (it != m_pictures.end())
        return &*it;
    // Shown as present and still decoding until the reading ends.
    ItemPicture pending;
    pending.fileExists = true;
    it = m_pictures.insert(path, pending);
    fireAndLog(QStringLiteral("reading a board picture"), load(QPointer<BoardPictures>(this), &m_pictures, path));
    return &*it;
}

} // namespace tavrin::widgets::board
