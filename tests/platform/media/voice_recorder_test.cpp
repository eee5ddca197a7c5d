// When a recorded .m4a counts as finished: read from its box headers.
#include "platform/media/voice_recorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::media {
namespace {

// Builds one MP4 box: a 32-bit big-endian length, the four-letter type, then a payload of zeros.
// The length counts its own 8 header bytes, so a payload of 400 gives 408, written as 00 00 01 98,
// and a payload of 0 gives a bare header.
QByteArray box(const char* type, int payload)
{
    const quint32 length = quint32(8 + payload);
    QByteArray out;
    for (int shift : {24, 16, 8, 0})
        out.append(char((length >> shift) & 0xff));
    return out + QByteArray(type, 4) + QByteArray(payload, '\0');
}

TEST(VoiceRecorderFiles, OnlyAWholeIndexOverSamplesIsFinished)
{
    QTemporaryDir dir;
    const QByteArray ftyp = box("ftyp", 16);
    struct Case {
        const char* what;
        QByteArray bytes;
        bool complete;
    };
    // The cut index keeps 60 of its 128 bytes while its header still claims 128. In the case still
    // being written, mdat has length 0, which in MP4 means up to the end of the file.
    const Case cases[] = {
        {"index after samples", ftyp + box("free", 0) + box("mdat", 400) + box("moov", 120), true},
        {"index first", ftyp + box("moov", 120) + box("mdat", 400), true},
        {"no samples", ftyp + box("free", 0) + box("mdat", 0) + box("moov", 120), false},
        {"no index yet", ftyp + box("mdat", 400), false},
        {"index cut short", ftyp + box("mdat", 400) + box("moov", 120).left(60), false},
        {"samples still being written", ftyp + QByteArray("\0\0\0\0mdat", 8) + QByteArray(40, 'x'), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.what) + QStringLiteral(".m4a"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(mp4Complete(path), c.complete) << c.what;
    }
    EXPECT_FALSE(mp4Complete(dir.filePath(QStringLiteral("missing.m4a"))));
}

} // namespace
} // namespace tavrin::media
