#pragma once

// The parsed form of a formula, shared by the parser and the layout.

#include <QString>

#include <optional>
#include <vector>

namespace tavrin::docs::texmath {

enum class Cls { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

struct Node;
using List = std::vector<Node>;

struct Node {
    enum class Kind { Glyph, Word, Text, Group, Frac, Sqrt, BigOp, Fence, Accent, Space };
    Kind kind = Kind::Glyph;
    Cls cls = Cls::Ord;
    char32_t cp = 0;       // Glyph, BigOp, Accent (the mark)
    QString word;          // Word (a named operator), Text
    bool limits = false;   // BigOp and Word: limits above and below in display style
    double mu = 0;         // Space
    char32_t left = 0, right = 0; // Fence; 0 is the null delimiter
    std::vector<List> kids; // Group, Frac (num, den), Sqrt (body[, degree]), Fence, Accent
    List sup, sub;
    bool hasSup = false, hasSub = false;
};

// The formula's atoms, or nothing with the reason in error.
std::optional<List> parse(const QString& source, QString& error);

} // namespace tavrin::docs::texmath
