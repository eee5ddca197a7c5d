/*
 * Walks the text one UTF-16 unit at a time, copying ordinary units and writing control characters
 * and line or paragraph separators as visible escapes.
 */
#include "platform/text/one_line.h"

namespace tavrin {

QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto cat = c.category();
        if (cat != QChar::Other_Control && cat != QChar::Separator_Line && cat != QChar::Separator_Paragraph) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default: out += QStringLiteral("\\u%1").arg(QString::number(c.unicode(), 16).toUpper(), 4, u'0');
        }
    }
    return out;
}

} // namespace tavrin
