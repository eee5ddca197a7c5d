/*
 * Reads a file in one bounded gulp off the calling thread and decodes it strictly, so the caller
 * gets the whole text or an exception.
 */
#include "exchange/import_file.h"

#include "platform/base/errors.h"
#include "platform/base/off_thread.h"

#include <QFile>
#include <QStringDecoder>

namespace tavrin::exchange {

QString decodeImportText(const QByteArray& bytes)
{
    // Stateless, so a character cut off at the end of the bytes counts as an error instead of
    // waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatError(QStringLiteral("The file is not UTF-8 text."));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

Task<QString> readImportFile(QString path)
{
    co_return co_await offThread([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Could not read the file: ") + file.errorString());
        // Read one byte past the limit, so a file that grows meanwhile is caught too.
        const QByteArray bytes = file.read(kMaxImportBytes + 1);
        if (bytes.size() > kMaxImportBytes)
            throw Error(QStringLiteral("The file is larger than 64 MiB."));
        // A failed read can look like a short or empty file, so the error is checked before
        // decoding.
        if (file.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("Could not read the file: ") + file.errorString());
        return decodeImportText(bytes);
    });
}

} // namespace tavrin::exchange
