// The formula's parser: its tables of symbols, operators, spaces and
// accents, and the recursive descent over the source.

#include "platform/docs/tex_math.h"
#include "platform/docs/tex_math_parser.h"

#include <QHash>

namespace tavrin::docs {

namespace texmath {

namespace {


// What a symbol command stands for: symbolCommand() copies both fields into a Glyph node.
struct Sym {
    char32_t cp;
    Cls cls;
};

// Commands that stand for one glyph, keyed by name without the backslash; case counts, so "gamma"
// and "Gamma" differ. The table is built once, on first use. Only names listed here may be a bare
// argument, as in x^\alpha; the commands of the other tables need braces there.
const QHash<QString, Sym>& symbols()
{
    static const QHash<QString, Sym> table = [] {
        QHash<QString, Sym> t;
        const auto ord = [&](const char* name, char32_t cp) { t.insert(QString::fromLatin1(name), {cp, Cls::Ord}); };
        const auto bin = [&](const char* name, char32_t cp) { t.insert(QString::fromLatin1(name), {cp, Cls::Bin}); };
        const auto rel = [&](const char* name, char32_t cp) { t.insert(QString::fromLatin1(name), {cp, Cls::Rel}); };
        // Lower-case Greek, math italic; upper-case upright, as TeX sets them.
        // In the order of the alphabet's code points (omicron has no command).
        const char* lower[] = {"alpha", "beta", "gamma", "delta", "varepsilon", "zeta", "eta", "theta", "iota",
                               "kappa", "lambda", "mu", "nu", "xi", nullptr, "pi", "rho", "varsigma", "sigma",
                               "tau", "upsilon", "varphi", "chi", "psi", "omega"};
        // The index is the offset from U+1D6FC, so the null entry must stay to hold the slot of
        // omicron: "pi" has index 15 and gives U+1D70B. Dropping the null would shift every letter
        // after "xi" by one.
        for (int i = 0; i < 25; ++i)
            if (lower[i])
                ord(lower[i], 0x1D6FC + char32_t(i));
        // The symbol variants lie past omega (U+1D714), outside the run above. TeX's \epsilon and
        // \phi are such variants, while \varepsilon and \varphi take the places in the alphabet
        // itself.
        ord("epsilon", 0x1D716);
        ord("vartheta", 0x1D717);
        ord("phi", 0x1D719);
        ord("varrho", 0x1D71A);
        ord("varpi", 0x1D71B);
        ord("Gamma", 0x0393);
        ord("Delta", 0x0394);
        ord("Theta", 0x0398);
        ord("Lambda", 0x039B);
        ord("Xi", 0x039E);
        ord("Pi", 0x03A0);
        ord("Sigma", 0x03A3);
        ord("Upsilon", 0x03A5);
        ord("Phi", 0x03A6);
        ord("Psi", 0x03A8);
        ord("Omega", 0x03A9);
        ord("infty", 0x221E);
        ord("partial", 0x1D715);
        ord("nabla", 0x2207);
        ord("forall", 0x2200);
        ord("exists", 0x2203);
        ord("emptyset", 0x2205);
        ord("hbar", 0x210F);
        ord("ell", 0x2113);
        ord("angle", 0x2220);
        ord("prime", 0x2032);
        ord("neg", 0x00AC);
        ord("lnot", 0x00AC);
        ord("ldots", 0x2026);
        ord("cdots", 0x22EF);
        ord("dots", 0x2026);
        // A backslash before a non-letter makes a name of that one character, so these keys serve
        // \%, \$ and the like. Bare, the first four are refused by mathChar(), and _ starts a
        // subscript.
        ord("%", u'%');
        ord("$", u'$');
        ord("#", u'#');
        ord("&", u'&');
        ord("_", u'_');
        ord("|", 0x2016);
        t.insert(QStringLiteral("{"), {u'{', Cls::Open});
        t.insert(QStringLiteral("}"), {u'}', Cls::Close});
        bin("pm", 0x00B1);
        bin("mp", 0x2213);
        bin("times", 0x00D7);
        bin("div", 0x00F7);
        bin("cdot", 0x22C5);
        bin("ast", 0x2217);
        bin("star", 0x22C6);
        bin("circ", 0x2218);
        bin("bullet", 0x2219);
        bin("cap", 0x2229);
        bin("cup", 0x222A);
        bin("wedge", 0x2227);
        bin("land", 0x2227);
        bin("vee", 0x2228);
        bin("lor", 0x2228);
        bin("oplus", 0x2295);
        bin("otimes", 0x2297);
        bin("setminus", 0x2216);
        rel("le", 0x2264);
        rel("leq", 0x2264);
        rel("ge", 0x2265);
        rel("geq", 0x2265);
        rel("ne", 0x2260);
        rel("neq", 0x2260);
        rel("approx", 0x2248);
        rel("equiv", 0x2261);
        rel("sim", 0x223C);
        rel("simeq", 0x2243);
        rel("cong", 0x2245);
        rel("propto", 0x221D);
        rel("in", 0x2208);
        rel("notin", 0x2209);
        rel("ni", 0x220B);
        rel("subset", 0x2282);
        rel("supset", 0x2283);
        rel("subseteq", 0x2286);
        rel("supseteq", 0x2287);
        rel("ll", 0x226A);
        rel("gg", 0x226B);
        rel("perp", 0x22A5);
        rel("parallel", 0x2225);
        rel("mid", 0x2223);
        rel("to", 0x2192);
        rel("rightarrow", 0x2192);
        rel("leftarrow", 0x2190);
        rel("gets", 0x2190);
        rel("leftrightarrow", 0x2194);
        rel("Rightarrow", 0x21D2);
        rel("Leftarrow", 0x21D0);
        rel("Leftrightarrow", 0x21D4);
        rel("iff", 0x27FA);
        rel("implies", 0x27F9);
        rel("mapsto", 0x21A6);
        rel("uparrow", 0x2191);
        rel("downarrow", 0x2193);
        rel("longrightarrow", 0x27F6);
        rel("longleftarrow", 0x27F5);
        return t;
    }();
    return table;
}

// A large operator's glyph, and the flag that command() copies to Node::limits.
struct BigOpSym {
    char32_t cp;
    bool limits;
};

// Kept apart from symbols() because these become BigOp nodes, with a limits flag: true for the
// sum-like operators, false for the integrals. As symbolCommand() does not look here, x^\sum is
// refused without braces.
const QHash<QString, BigOpSym>& bigOperators()
{
    static const QHash<QString, BigOpSym> table{
        {QStringLiteral("sum"), {0x2211, true}},      {QStringLiteral("prod"), {0x220F, true}},
        {QStringLiteral("coprod"), {0x2210, true}},   {QStringLiteral("bigcup"), {0x22C3, true}},
        {QStringLiteral("bigcap"), {0x22C2, true}},   {QStringLiteral("bigoplus"), {0x2A01, true}},
        {QStringLiteral("bigotimes"), {0x2A02, true}}, {QStringLiteral("int"), {0x222B, false}},
        {QStringLiteral("iint"), {0x222C, false}},    {QStringLiteral("iiint"), {0x222D, false}},
        {QStringLiteral("oint"), {0x222E, false}},
    };
    return table;
}

// Named operators set upright; true: limits above and below in display.
const QHash<QString, bool>& namedOperators()
{
    static const QHash<QString, bool> table{
        {QStringLiteral("lim"), true},     {QStringLiteral("max"), true},     {QStringLiteral("min"), true},
        {QStringLiteral("sup"), true},     {QStringLiteral("inf"), true},     {QStringLiteral("det"), true},
        {QStringLiteral("gcd"), true},     {QStringLiteral("Pr"), true},      {QStringLiteral("sin"), false},
        {QStringLiteral("cos"), false},    {QStringLiteral("tan"), false},    {QStringLiteral("cot"), false},
        {QStringLiteral("sec"), false},    {QStringLiteral("csc"), false},    {QStringLiteral("arcsin"), false},
        {QStringLiteral("arccos"), false}, {QStringLiteral("arctan"), false}, {QStringLiteral("sinh"), false},
        {QStringLiteral("cosh"), false},   {QStringLiteral("tanh"), false},   {QStringLiteral("log"), false},
        {QStringLiteral("ln"), false},     {QStringLiteral("lg"), false},     {QStringLiteral("exp"), false},
        {QStringLiteral("dim"), false},    {QStringLiteral("ker"), false},    {QStringLiteral("deg"), false},
        {QStringLiteral("arg"), false},
    };
    return table;
}

// Widths in mu, eighteenths of an em, so \quad is 1 em and \! pulls back by 3 mu. The key of one
// blank is the command written as a backslash and a space.
const QHash<QString, double>& spaces()
{
    static const QHash<QString, double> table{
        {QStringLiteral(","), 3}, {QStringLiteral(":"), 4},
        {QStringLiteral(";"), 5}, {QStringLiteral("!"), -3},     {QStringLiteral(" "), 6},
        {QStringLiteral("quad"), 18}, {QStringLiteral("qquad"), 36},
    };
    return table;
}

// The marks are combining code points; command() puts one in the Accent node's cp and the accented
// list in its first kid.
const QHash<QString, char32_t>& accents()
{
    static const QHash<QString, char32_t> table{
        {QStringLiteral("hat"), 0x0302}, {QStringLiteral("bar"), 0x0304},   {QStringLiteral("vec"), 0x20D7},
        {QStringLiteral("dot"), 0x0307}, {QStringLiteral("tilde"), 0x0303},
    };
    return table;
}

// A plain character of math mode as an atom; false when it has no place there.
bool mathChar(QChar c, bool upright, Node& node)
{
    // One UTF-16 unit is looked at, so either half of a surrogate pair falls through to false. The
    // node may be partly filled by then; callers drop it on false.
    const char16_t u = c.unicode();
    node.kind = Node::Kind::Glyph;
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
        node.cls = Cls::Ord;
        // Italic letters are offsets into the mathematical alphabet: 'c' is U+1D44E + 2 = U+1D450.
        // 'h' needs its own case because Unicode leaves its slot, U+1D455, unassigned and has the
        // letter at U+210E. Upright letters keep their plain code.
        if (upright)
            node.cp = u;
        else if (u == 'h')
            node.cp = 0x210E;
        else
            node.cp = u >= 'a' ? 0x1D44E + char32_t(u - 'a') : 0x1D434 + char32_t(u - 'A');
        return true;
    }
    if (u >= '0' && u <= '9') {
        node.cls = Cls::Ord;
        node.cp = u;
        return true;
    }
    // The character stands for itself unless a case below replaces it, as '-' becomes the minus
    // sign U+2212.
    node.cp = u;
    switch (u) {
    case '+': node.cls = Cls::Bin; return true;
    case '-': node.cls = Cls::Bin; node.cp = 0x2212; return true;
    case '*': node.cls = Cls::Bin; node.cp = 0x2217; return true;
    case '=': case '<': case '>': case ':': node.cls = Cls::Rel; return true;
    case '(': case '[': node.cls = Cls::Open; return true;
    // '!' and '?' count as closing, as in plain TeX, so that they belong to what stands before
    // them.
    case ')': case ']': case '!': case '?': node.cls = Cls::Close; return true;
    case ',': case ';': node.cls = Cls::Punct; return true;
    case '.': case '/': case '|': node.cls = Cls::Ord; return true;
    default: return false;
    }
}

// What may follow \left or \right without a backslash. The dot means no delimiter on that side,
// which delimiter() stores as 0; \{ and \} are handled there too.
bool isDelimiter(char16_t c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '|' || c == '.'; }

// Recursive descent with one cursor, good for a single source. Each reading method moves i past
// what it took and returns false on failure; a false must be passed up at once, since i and depth
// are not put back.
class Parser {
public:
    explicit Parser(const QString& source) : s(source) {}

    // The outermost list ends only at the end of the source, so success means that all of it was
    // read. An empty source gives an empty list, not an error.
    std::optional<List> parse()
    {
        List out;
        if (!list(out, Stop::End))
            return std::nullopt;
        return out;
    }
    QString error;

private:
    // What ends a list: the end of the source, a }, a ] or a \right.
    enum class Stop { End, Brace, Bracket, Right };

    // A reference, not a copy: the source must outlive the parser.
    const QString& s;
    qsizetype i = 0;
    // Groups open now: braces, the bracket of \sqrt and \left pairs. Each recursive call of list()
    // is preceded by enter(), so this also bounds the stack.
    int depth = 0;
    // Set while the argument of \mathrm is read, nested lists included; it changes only how
    // mathChar() maps letters.
    bool upright = false;

    // Returns false so that callers can write "return fail(...)". The first reason is kept.
    bool fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }
    // Positions are shown counting from 1, in UTF-16 units: in "x^" the mark has index 1, and the
    // missing argument is reported " at 2".
    QString at(qsizetype pos) const { return QStringLiteral(" at %1").arg(pos + 1); }

    // 64 levels pass and the 65th fails. The count stays raised after a failure, which does no
    // harm because the parse ends there.
    bool enter(qsizetype from)
    {
        if (++depth > kTexMathMaxDepth)
            return fail(QStringLiteral("Nested deeper than %1 levels").arg(kTexMathMaxDepth) + at(from));
        return true;
    }
    void leave() { --depth; }

    // Only these four blanks are skipped; a no-break space, for one, reaches mathChar() and is
    // refused.
    void skipSpace()
    {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r'))
            ++i;
    }

    QString commandName()
    {
        // i is past the backslash.
        if (i >= s.size())
            return {};
        const qsizetype from = i;
        // A run of ASCII letters is one name, so "\alphax" is the unknown command "alphax" and not
        // \alpha with an x. The limit of 128 is needed because isLetter() also accepts letters of
        // other scripts.
        if (s[i].isLetter() && s[i].unicode() < 128) {
            while (i < s.size() && s[i].unicode() < 128 && s[i].isLetter())
                ++i;
            return s.mid(from, i - from);
        }
        // Otherwise the name is exactly one character: "\,x" gives "," and leaves the x.
        ++i;
        return s.mid(from, 1);
    }

    // Appends atoms to out until the given stop. A closing } or ] is consumed; for Stop::Right the
    // cursor is left just after the word \right, and the caller reads the delimiter.
    bool list(List& out, Stop stop)
    {
        // Callers come here right after the opening character, so this is its place for the "never
        // closed" messages; for \left it is the delimiter. It is -1 for the outermost list, which
        // never reports it.
        const qsizetype open = i - 1;
        for (;;) {
            skipSpace();
            if (i >= s.size()) {
                switch (stop) {
                case Stop::End: return true;
                case Stop::Brace: return fail(QStringLiteral("Unbalanced braces: { is never closed") + at(open));
                case Stop::Bracket: return fail(QStringLiteral("Unbalanced brackets: [ is never closed") + at(open));
                case Stop::Right: return fail(QStringLiteral("\\left without \\right") + at(open));
                }
            }
            const QChar c = s[i];
            if (c == u'}') {
                if (stop == Stop::Brace) {
                    ++i;
                    return true;
                }
                return fail(QStringLiteral("Unbalanced braces: } closes nothing") + at(i));
            }
            // The first ] at this level ends the degree of a root, even after an inner [, so a ]
            // within a degree has to be put in braces. In other lists ] is an ordinary closing
            // atom.
            if (c == u']' && stop == Stop::Bracket) {
                ++i;
                return true;
            }
            if (c == u'^' || c == u'_') {
                const qsizetype where = i++;
                if (!script(out, c == u'^', where))
                    return false;
                continue;
            }
            if (c == u'\'') {
                // The reference stays good below because argument() writes to a list of its own
                // and leaves out alone.
                Node& base = scriptBase(out);
                if (base.hasSup)
                    return fail(QStringLiteral("Double superscript") + at(i));
                // Primes open the superscript; a ^ right after joins it.
                while (i < s.size() && s[i] == u'\'') {
                    Node prime;
                    prime.cp = 0x2032;
                    base.sup.push_back(prime);
                    ++i;
                }
                // For f''^2 the superscript becomes two primes followed by a group holding the 2.
                // hasSup is set only after all of this, so a further ^ or prime on the same base
                // is a double superscript.
                skipSpace();
                if (i < s.size() && s[i] == u'^') {
                    const qsizetype where = i++;
                    List more;
                    if (!argument(more, QStringLiteral("^"), where))
                        return false;
                    Node group;
                    group.kind = Node::Kind::Group;
                    group.kids.push_back(std::move(more));
                    base.sup.push_back(std::move(group));
                }
                base.hasSup = true;
                continue;
            }
            if (c == u'\\') {
                const qsizetype where = i++;
                const QString name = commandName();
                // Handled here and not in command(), because it ends the list instead of adding an
                // atom.
                if (name == u"right") {
                    if (stop == Stop::Right)
                        return true;
                    return fail(QStringLiteral("\\right without \\left") + at(where));
                }
                Node node;
                if (!command(name, where, node))
                    return false;
                out.push_back(std::move(node));
                continue;
            }
            // The group becomes one node, so a script after it belongs to the whole: in {ab}^2 the
            // 2 sits on the group, not on b.
            if (c == u'{') {
                const qsizetype where = i++;
                if (!enter(where))
                    return false;
                Node group;
                group.kind = Node::Kind::Group;
                group.kids.emplace_back();
                if (!list(group.kids[0], Stop::Brace))
                    return false;
                leave();
                out.push_back(std::move(group));
                continue;
            }
            // The tie is as wide as a backslash and a space: 6 mu.
            if (c == u'~') {
                ++i;
                Node space;
                space.kind = Node::Kind::Space;
                space.mu = 6;
                out.push_back(space);
                continue;
            }
            Node node;
            if (!mathChar(c, upright, node))
                return fail(unsupported(i));
            ++i;
            out.push_back(node);
        }
    }

    // A character that prints as nothing or breaks the line is named by its
    // code, so that the reason stays readable on one line.
    static bool byCode(QChar c)
    {
        // The parser works by UTF-16 unit, so half of a surrogate pair could not be printed alone
        // either.
        return c.isSurrogate() || !c.isPrint() || c.category() == QChar::Separator_Line ||
               c.category() == QChar::Separator_Paragraph;
    }

    QString unsupported(qsizetype pos) const
    {
        const QChar c = s[pos];
        // The code is padded to four digits, so a tab shows as U+0009. A character beyond U+FFFF
        // is named by its first half: U+1D44E is reported as U+D835.
        if (byCode(c))
            return QStringLiteral("Unsupported character U+%1")
                       .arg(QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper()) +
                   at(pos);
        return QStringLiteral("Unsupported character '%1'").arg(c) + at(pos);
    }

    // The atom that a script belongs to. With nothing before it, or only a space command, an empty
    // group is added to carry the script, so "^2" alone is readable. Blanks in the source make no
    // node, so "x ^2" still sets the 2 on x. The reference holds only until out grows.
    Node& scriptBase(List& out)
    {
        if (out.empty() || out.back().kind == Node::Kind::Space) {
            Node empty;
            empty.kind = Node::Kind::Group;
            empty.kids.emplace_back();
            out.push_back(std::move(empty));
        }
        return out.back();
    }

    bool script(List& out, bool sup, qsizetype where)
    {
        Node& base = scriptBase(out);
        // Each base takes one script of each kind, in either order: x_1^2 and x^2_1 both pass,
        // while x^a^b fails at the second ^, position 4. The flags decide, not the lists, since
        // x^{} sets an empty superscript that still counts.
        if (sup ? base.hasSup : base.hasSub)
            return fail(QString::fromLatin1(sup ? "Double superscript" : "Double subscript") + at(where));
        List arg;
        if (!argument(arg, sup ? QStringLiteral("^") : QStringLiteral("_"), where))
            return false;
        Node& target = out.back(); // the base again: argument() adds nothing to out
        (sup ? target.sup : target.sub) = std::move(arg);
        (sup ? target.hasSup : target.hasSub) = true;
        return true;
    }

    // One argument: a group, or one character or symbol.
    bool argument(List& out, const QString& of, qsizetype where)
    {
        skipSpace();
        const QString missing = QStringLiteral("Missing argument for ") + of + at(where);
        if (i >= s.size())
            return fail(missing);
        const QChar c = s[i];
        // The contents go straight into out, with no Group node around them. Without braces only
        // one item is taken: \frac12 is 1 over 2, and in x^12 the 2 is left as the next atom.
        if (c == u'{') {
            const qsizetype open = i++;
            if (!enter(open))
                return false;
            const bool ok = list(out, Stop::Brace);
            leave();
            return ok;
        }
        if (c == u'}' || c == u'^' || c == u'_' || c == u'\'' || c == u']')
            return fail(missing);
        if (c == u'\\') {
            const qsizetype from = i++;
            const QString name = commandName();
            Node node;
            // Refusing everything but plain symbols also means that an argument can recurse only
            // through braces, where enter() counts it.
            if (!symbolCommand(name, node))
                return fail(symbols().contains(name) || commandKnown(name)
                                ? QStringLiteral("\\%1 cannot stand as an argument without braces").arg(name) +
                                      at(from)
                                : unknown(name, from));
            out.push_back(node);
            return true;
        }
        Node node;
        if (!mathChar(c, upright, node))
            return fail(unsupported(i));
        ++i;
        out.push_back(node);
        return true;
    }

    // An empty name means that the source ended at the backslash. An unprintable name is reported
    // by its code, at the place after the backslash.
    QString unknown(const QString& name, qsizetype where) const
    {
        if (name.isEmpty())
            return QStringLiteral("A lone \\ at the end") + at(where);
        if (name.size() == 1 && byCode(name[0]))
            return unsupported(where + 1);
        return QStringLiteral("Unknown command \\") + name + at(where);
    }

    // Serves only the wording of the error in argument(). A command word newly handled in
    // command() belongs in this list too, or it would be called unknown there.
    bool commandKnown(const QString& name) const
    {
        static const QStringList others{QStringLiteral("frac"), QStringLiteral("sqrt"), QStringLiteral("left"),
                                        QStringLiteral("text"), QStringLiteral("mathrm")};
        return others.contains(name) || accents().contains(name) || spaces().contains(name) ||
               bigOperators().contains(name) || namedOperators().contains(name);
    }

    // Leaves the node untouched when it returns false, so that command() can go on to fill it as
    // another kind.
    bool symbolCommand(const QString& name, Node& node)
    {
        const auto sym = symbols().constFind(name);
        if (sym == symbols().constEnd())
            return false;
        node.kind = Node::Kind::Glyph;
        node.cp = sym->cp;
        node.cls = sym->cls;
        return true;
    }

    // Turns a command into one node, reading its arguments from the cursor. The tables are tried
    // in turn and the first match wins, so a name must not be added to two of them.
    bool command(const QString& name, qsizetype where, Node& node)
    {
        if (symbolCommand(name, node))
            return true;
        if (const auto op = bigOperators().constFind(name); op != bigOperators().constEnd()) {
            node.kind = Node::Kind::BigOp;
            node.cls = Cls::Op;
            node.cp = op->cp;
            node.limits = op->limits;
            return true;
        }
        // The name itself becomes the node's word, so the key fixes the spelling as well.
        if (const auto op = namedOperators().constFind(name); op != namedOperators().constEnd()) {
            node.kind = Node::Kind::Word;
            node.cls = Cls::Op;
            node.word = name;
            node.limits = *op;
            return true;
        }
        if (const auto sp = spaces().constFind(name); sp != spaces().constEnd()) {
            node.kind = Node::Kind::Space;
            node.mu = *sp;
            return true;
        }
        const QString of = u'\\' + name;
        if (const auto mark = accents().constFind(name); mark != accents().constEnd()) {
            node.kind = Node::Kind::Accent;
            node.cp = *mark;
            node.kids.emplace_back();
            return argument(node.kids[0], of, where);
        }
        if (name == u"frac") {
            node.kind = Node::Kind::Frac;
            node.cls = Cls::Inner;
            // Both kids are made before either is filled, so the references passed on stay valid.
            // Numerator first, then denominator; a failed numerator stops the reading.
            node.kids.resize(2);
            return argument(node.kids[0], of, where) && argument(node.kids[1], of, where);
        }
        if (name == u"sqrt") {
            node.kind = Node::Kind::Sqrt;
            // The first kid is the radicand. The degree is read first but stored second, and only
            // when a bracket was given, so two kids mean a root with a degree. push_back may move
            // the kids, which is why the first is referred to only afterwards.
            node.kids.resize(1);
            skipSpace();
            if (i < s.size() && s[i] == u'[') {
                const qsizetype open = i++;
                if (!enter(open))
                    return false;
                List degree;
                if (!list(degree, Stop::Bracket))
                    return false;
                leave();
                node.kids.push_back(std::move(degree));
            }
            return argument(node.kids[0], of, where);
        }
        if (name == u"mathrm") {
            node.kind = Node::Kind::Group;
            node.kids.emplace_back();
            // The former value is put back, not false: in \mathrm{a\mathrm{b}c} the c must stay
            // upright.
            const bool before = upright;
            upright = true;
            const bool ok = argument(node.kids[0], of, where);
            upright = before;
            return ok;
        }
        if (name == u"text")
            return text(node, where);
        if (name == u"left") {
            if (!enter(where))
                return false;
            node.kind = Node::Kind::Fence;
            node.cls = Cls::Inner;
            if (!delimiter(node.left, QStringLiteral("\\left"), where))
                return false;
            node.kids.emplace_back();
            if (!list(node.kids[0], Stop::Right))
                return false;
            // The level is closed before the right delimiter is read. An error about that
            // delimiter carries the place of the \left, as where is still its position.
            leave();
            return delimiter(node.right, QStringLiteral("\\right"), where);
        }
        return fail(unknown(name, where));
    }

    // Either side accepts any of the delimiters, so \left] x \right( is readable. A backslash is
    // allowed only before a brace; \left\| is refused.
    bool delimiter(char32_t& out, const QString& of, qsizetype where)
    {
        skipSpace();
        const QString bad = QStringLiteral("Missing or unsupported delimiter after ") + of + at(where);
        if (i >= s.size())
            return fail(bad);
        if (s[i] == u'\\') {
            if (i + 1 < s.size() && (s[i + 1] == u'{' || s[i + 1] == u'}')) {
                out = s[i + 1].unicode();
                i += 2;
                return true;
            }
            return fail(bad);
        }
        if (!isDelimiter(s[i].unicode()))
            return fail(bad);
        out = s[i] == u'.' ? 0 : s[i].unicode();
        ++i;
        return true;
    }

    // Scans by itself instead of through list(), because blanks count inside the braces and
    // letters stay as they are.
    bool text(Node& node, qsizetype where)
    {
        skipSpace();
        if (i >= s.size() || s[i] != u'{')
            return fail(QStringLiteral("\\text needs its text in braces") + at(where));
        const qsizetype open = i++;
        int nested = 0;
        QString out;
        for (;;) {
            if (i >= s.size())
                return fail(QStringLiteral("Unbalanced braces: { is never closed") + at(open));
            const QChar c = s[i];
            if (c == u'}') {
                ++i;
                // The brace that closes \text is the one met with nothing nested. In \text{a{b}c}
                // the count goes to 1 and back to 0 around b, the last } ends the loop, and the
                // word is "abc": inner braces are dropped.
                if (nested-- == 0)
                    break;
                continue;
            }
            if (c == u'{') {
                // The test is >= because the opening brace of \text is not in depth: outside any
                // group, 63 inner levels pass and the 64th fails.
                if (++nested + depth >= kTexMathMaxDepth)
                    return fail(QStringLiteral("Nested deeper than %1 levels").arg(kTexMathMaxDepth) + at(i));
                ++i;
                continue;
            }
            // Tabs and line breaks are control characters, so they are refused here although math
            // mode skips them.
            if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                c.category() == QChar::Separator_Paragraph)
                return fail(unsupported(i));
            // Characters with a meaning of their own in TeX are refused rather than printed, so
            // neither commands nor math can stand inside \text.
            if (c == u'\\' || c == u'$' || c == u'&' || c == u'#' || c == u'%' || c == u'^' || c == u'_' || c == u'~')
                return fail(QStringLiteral("\\text cannot hold '%1'").arg(c) + at(i));
            // A whole surrogate pair is taken in one step, so text may hold characters beyond
            // U+FFFF, which mathChar() refuses; a half without its partner fails below.
            if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                out += c;
                out += s[i + 1];
                i += 2;
                continue;
            }
            if (c.isSurrogate())
                return fail(unsupported(i));
            out += c;
            ++i;
        }
        node.kind = Node::Kind::Text;
        node.word = out;
        return true;
    }
};

} // namespace

// Error is written only on failure; on success the caller's string is left as it was.
std::optional<List> parse(const QString& source, QString& error)
{
    Parser parser(source);
    std::optional<List> out = parser.parse();
    if (!out)
        error = parser.error;
    return out;
}

} // namespace texmath

std::optional<QString> texMathSyntaxError(const QString& source)
{
    // Checked before parsing, in UTF-16 units: exactly 4000 pass.
    if (source.size() > kTexMathMaxLength)
        return QStringLiteral("Longer than %1 characters").arg(kTexMathMaxLength);
    QString error;
    // Only the verdict is wanted, so the parsed list is thrown away.
    if (!texmath::parse(source, error))
        return error;
    return std::nullopt;
}

} // namespace tavrin::docs
