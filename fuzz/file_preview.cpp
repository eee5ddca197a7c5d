// A stored file opened in the file viewer. The first byte picks the reader
// (text, picture or PDF), the rest is the file. Each reader answers with
// the file's text or picture, or with its fixed note (an empty text file is
// empty text): it never fails, the text stays within its cut and never ends
// in half a surrogate pair, and a picture stays within the reader's
// allocation bound.
#include "fuzz_support.h"

#include "widgets/palette/file_viewer.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace tavrin;
using namespace tavrin::widgets::palette;

namespace {

QString pathFor(const char* suffix)
{
    static QTemporaryDir* dir = [] {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        fuzz::fixZone();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
        return new QTemporaryDir;
    }();
    return dir->filePath(QString::fromLatin1(suffix));
}

void write(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile f(path);
    fuzz::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write", path);
    f.write(reinterpret_cast<const char*>(data), qint64(size));
}

void checkText(const QString& text)
{
    fuzz::check(text.size() <= kMostTextChars + 3, "text over its cut");
    const qsizetype body = text.endsWith(QStringLiteral("\n\n\u2026")) ? text.size() - 3 : text.size();
    fuzz::check(body == 0 || !text.at(body - 1).isHighSurrogate(), "cut inside a surrogate pair");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % 3;
    ++data;
    --size;
    switch (kind) {
    case 0: {
        const QString path = pathFor("note.txt");
        write(path, data, size);
        checkText(readTextPreview(path));
        break;
    }
    case 1: {
        const QString path = pathFor("picture.png");
        write(path, data, size);
        const QImage image = decodePreviewImage(path);
        fuzz::check(image.isNull() || image.sizeInBytes() <= qsizetype(256) * 1024 * 1024, "picture over its bound");
        break;
    }
    default: {
        const QString path = pathFor("paper.pdf");
        write(path, data, size);
        fuzz::check(!readPdfPreview(path).isEmpty(), "empty PDF answer");
        break;
    }
    }
    return 0;
}
