/*
 * Builds random TeX strings by recursion: formula() joins atoms with separators, and an atom may
 * hold formulas one level deeper. broken() adds one error to a string it is given. Both draw from
 * one seeded generator, so within one build the same seed and order of calls give the same
 * strings.
 */
#pragma once

#include <QRandomGenerator>
#include <QString>

#include <initializer_list>

namespace tavrin::test {

// Formulas made from the subset's grammar, and each broken in one place: the
// first all lay out, the second are all refused.
class TexCorpus {
public:
    explicit TexCorpus(quint32 seed) : m_random(seed) {}

    QString formula(int depth = 0)
    {
        QString out;
        const int n = 1 + pick(4);
        for (int k = 0; k < n; ++k) {
            out += atom(depth);
            // No separator begins or ends with a letter, so \pi and x cannot run together as \pix.
            // None follows the last atom, where an operator would be left dangling.
            if (k + 1 < n)
                out += any({" + ", " - ", " = ", " \\cdot ", " \\leq ", " \\to ", ", ", " ", "\\,"});
        }
        return out;
    }

    QString broken(const QString& good)
    {
        // The first three errors go at the end, where nothing follows that could close the brace
        // or serve as the missing argument.
        switch (pick(5)) {
        case 0: return good + QStringLiteral("{");
        case 1: return good + QStringLiteral("^");
        case 2: return good + QStringLiteral("\\frac{a}");
        case 3: return good + QStringLiteral(" \\nosuch ");
        default: return QStringLiteral("\\left(") + good;
        }
    }

private:
    QRandomGenerator m_random;
    int pick(int n) { return int(m_random.bounded(n)); }
    QString any(std::initializer_list<const char*> options)
    {
        return QString::fromLatin1(*(options.begin() + pick(int(options.size()))));
    }
    QString group(int depth) { return u'{' + formula(depth + 1) + u'}'; }
    QString atom(int depth)
    {
        // Past depth 3 only the first two kinds remain, which hold no inner formula. This ends the
        // recursion: formulas nest at most four deep below the top one.
        const int kinds = depth > 3 ? 2 : 11;
        switch (pick(kinds)) {
        case 0: return any({"x", "y", "n", "2", "10", "\\alpha", "\\pi", "\\infty", "\\Omega", "\\partial"});
        case 1: return any({"a", "b", "k", "3.14", "\\theta", "\\lambda"}) + any({"^2", "_i", "_{ij}", "'", ""});
        case 2: return QStringLiteral("\\frac") + group(depth) + group(depth);
        case 3: return QStringLiteral("\\sqrt") + group(depth);
        case 4: return QStringLiteral("\\sqrt[") + any({"3", "n"}) + u']' + group(depth);
        case 5: return any({"x", "e", "\\sum", "\\prod", "\\int"}) + u'^' + group(depth) + u'_' + group(depth);
        // The delimiters are picked independently, so ( may pair with ], but each \left still gets
        // its \right.
        case 6: return QStringLiteral("\\left") + any({"(", "[", "\\{", "|", "."}) + u' ' + formula(depth + 1) +
                       QStringLiteral(" \\right") + any({")", "]", "\\}", "|", "."});
        case 7: return any({"\\hat", "\\bar", "\\vec", "\\dot", "\\tilde"}) + group(depth);
        case 8: return QStringLiteral("\\text{") + any({"for all ", "if", "and"}) + u'}';
        case 9: return QStringLiteral("\\lim_{") + formula(depth + 1) + u'}' + any({" x", " \\sin x", " \\log n"});
        default: return QStringLiteral("\\mathrm") + group(depth);
        }
    }
};

} // namespace tavrin::test
