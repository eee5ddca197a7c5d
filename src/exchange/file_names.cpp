/*
 * Makes user text fit for a file name by swapping reserved and control characters, then trimming
 * and shortening it: a/b: c becomes a-b- c.
 */
#include "exchange/file_names.h"

namespace tavrin::exchange {

QString fileSafe(const QString& text)
{
    static const QString kUnsafe = QStringLiteral("\\/:*?\"<>|");
    QString out = text;
    for (QChar& ch : out) {
        if (kUnsafe.contains(ch) || ch.category() == QChar::Other_Control)
            ch = u'-';
    }
    out = out.trimmed();
    if (out.size() > kFileSafeLength) {
        int cut = kFileSafeLength;
        // Looks at the last unit to be kept: a high surrogate there would lose its other half.
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    return out;
}

} // namespace tavrin::exchange
