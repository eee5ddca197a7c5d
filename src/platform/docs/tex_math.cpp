/*
 * Turns a TeX formula into positioned glyph runs and filled rules that a QPainter can draw, using
 * the MATH table of an OpenType font. OpenTypeTexMath::layout checks the size and length, looks in
 * its cache, then has the source parsed into nodes, which Layouter turns recursively into nested
 * boxes; the outermost box is flattened into a FormulaImpl. Font data stays in design units in
 * MathFace and is scaled to pixels during layout. Failures travel back as a null formula with a
 * message. One process-wide engine, guarded by a mutex, is chosen on first use or replaced through
 * install.
 */
#include "platform/docs/tex_math.h"
#include "platform/docs/tex_math_parser.h"

#include <QFile>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace tavrin::docs {

TexFormula::~TexFormula() = default;
TexMath::~TexMath() = default;

using texmath::Cls;
using texmath::List;
using texmath::Node;

// ---- the face ----

namespace {

// Big-endian reads that give 0 outside the table: a damaged font lays out
// badly, never reads past its bytes.
struct Bytes {
    QByteArray data;
    quint16 u16(qsizetype at) const
    {
        // The whole two-byte value has to fit, so an offset to the last byte also reads as 0.
        // Table code below can follow offsets without checking them first.
        if (at < 0 || at + 2 > data.size())
            return 0;
        // Going through quint8 keeps a byte of 0x80 or more from being sign-extended where char is
        // signed. The bytes 0x01 0xF4 give 500.
        return quint16((quint8(data[at]) << 8) | quint8(data[at + 1]));
    }
    qint16 s16(qsizetype at) const { return qint16(u16(at)); }
};

// Glyph id to coverage index, or -1.
QHash<quint32, int> coverage(const Bytes& b, qsizetype at)
{
    // A glyph that is not covered simply has no entry, and an unknown format gives an empty map.
    // Format 1 lists glyphs one by one; format 2 lists ranges.
    QHash<quint32, int> out;
    const quint16 format = b.u16(at);
    if (format == 1) {
        const int count = b.u16(at + 2);
        for (int k = 0; k < count; ++k)
            out.insert(b.u16(at + 4 + 2 * k), k);
    } else if (format == 2) {
        const int ranges = b.u16(at + 2);
        for (int r = 0; r < ranges; ++r) {
            const qsizetype rec = at + 4 + 6 * r;
            const quint16 first = b.u16(rec), last = b.u16(rec + 2), start = b.u16(rec + 4);
            // A range of first 40, last 42, start 7 maps 40 to 7, 41 to 8 and 42 to 9. The counter
            // is an int so that a range ending at 65535 still terminates instead of wrapping to 0.
            for (int g = first; g <= last && g - first < 65536; ++g)
                out.insert(quint32(g), start + (g - first));
        }
    }
    return out;
}

} // namespace

// One loaded font with the parts of its MATH table that layout needs, all in design units with y
// down. Tables are filled once by loadFace; the two mutable caches grow during layout, even
// through const access, so simultaneous use of one face needs outside locking.
struct MathFace {
    struct Part {
        quint32 glyph = 0;
        double start = 0, end = 0, full = 0;
        bool extender = false;
    };
    // How one glyph grows vertically: ready-made taller glyphs to try first, then parts to stack
    // when none of them is tall enough. Either list may be empty.
    struct Construction {
        std::vector<std::pair<quint32, double>> variants; // glyph, height in design units
        std::vector<Part> parts;                          // bottom to top
    };
    struct Metrics {
        double advance = 0;
        QRectF ink; // y down, design units
    };

    QRawFont raw; // at one pixel per design unit
    double upem = 1000;
    // Indexed by enum C, so the enum's order and this vector must stay in step.
    std::vector<double> constants; // the MathConstants values in record order
    double minOverlap = 0;
    QHash<quint32, Construction> vertical;
    // Italic corrections by glyph id; a glyph without an entry counts as 0.
    QHash<quint32, double> italics;
    mutable QHash<char32_t, quint32> glyphs;
    mutable QHash<quint32, Metrics> metrics;

    // Glyph id for a code point, where 0 means the face lacks it. Misses are cached as well, so
    // each code point is looked up in the font only once.
    quint32 glyph(char32_t cp) const
    {
        const auto hit = glyphs.constFind(cp);
        if (hit != glyphs.constEnd())
            return *hit;
        const QList<quint32> ids = raw.glyphIndexesForString(QString::fromUcs4(&cp, 1));
        const quint32 id = ids.isEmpty() ? 0 : ids.first();
        glyphs.insert(cp, id);
        return id;
    }
    // Measures a glyph on first request. The reference points into the hash, and a later call may
    // insert and move entries, so finish with one glyph's metrics before asking for another's.
    const Metrics& of(quint32 glyph) const
    {
        auto hit = metrics.find(glyph);
        if (hit == metrics.end()) {
            Metrics m;
            const QList<QPointF> adv = raw.advancesForGlyphIndexes(QList<quint32>{glyph});
            m.advance = adv.isEmpty() ? 0 : adv.first().x();
            m.ink = raw.boundingRect(glyph);
            hit = metrics.insert(glyph, m);
        }
        return *hit;
    }
};

namespace {

// The MathConstants records after the four leading 16-bit values.
enum C {
    // The first four entries are plain 16-bit values and the last is a plain percentage; those
    // between are four-byte records. loadFace depends on this order for its offsets, so entries
    // cannot be reordered or inserted freely.
    scriptPercentScaleDown, scriptScriptPercentScaleDown, delimitedSubFormulaMinHeight, displayOperatorMinHeight,
    mathLeading, axisHeight, accentBaseHeight, flattenedAccentBaseHeight, subscriptShiftDown, subscriptTopMax,
    subscriptBaselineDropMin, superscriptShiftUp, superscriptShiftUpCramped, superscriptBottomMin,
    superscriptBaselineDropMax, subSuperscriptGapMin, superscriptBottomMaxWithSubscript, spaceAfterScript,
    upperLimitGapMin, upperLimitBaselineRiseMin, lowerLimitGapMin, lowerLimitBaselineDropMin, stackTopShiftUp,
    stackTopDisplayStyleShiftUp, stackBottomShiftDown, stackBottomDisplayStyleShiftDown, stackGapMin,
    stackDisplayStyleGapMin, stretchStackTopShiftUp, stretchStackBottomShiftDown, stretchStackGapAboveMin,
    stretchStackGapBelowMin, fractionNumeratorShiftUp, fractionNumeratorDisplayStyleShiftUp,
    fractionDenominatorShiftDown, fractionDenominatorDisplayStyleShiftDown, fractionNumeratorGapMin,
    fractionNumDisplayStyleGapMin, fractionRuleThickness, fractionDenominatorGapMin, fractionDenomDisplayStyleGapMin,
    skewedFractionHorizontalGap, skewedFractionVerticalGap, overbarVerticalGap, overbarRuleThickness,
    overbarExtraAscender, underbarVerticalGap, underbarRuleThickness, underbarExtraDescender, radicalVerticalGap,
    radicalDisplayStyleVerticalGap, radicalRuleThickness, radicalExtraAscender, radicalKernBeforeDegree,
    radicalKernAfterDegree, radicalDegreeBottomRaisePercent, constantCount
};

// Returns null when the file is absent, is not a usable font, or has no version 1 MATH table with
// constants. Italic corrections and vertical variants are optional: without them, corrections read
// as 0 and glyphs keep their normal size.
std::shared_ptr<MathFace> loadFace(const QString& path)
{
    if (!QFile::exists(path))
        return nullptr;
    auto face = std::make_shared<MathFace>();
    face->raw = QRawFont(path, 1000, QFont::PreferNoHinting);
    if (!face->raw.isValid())
        return nullptr;
    face->upem = face->raw.unitsPerEm();
    if (face->upem <= 0)
        return nullptr;
    // With the pixel size equal to the units per em, one pixel is one design unit, so advances and
    // ink rectangles from QRawFont can be mixed directly with MATH table values.
    face->raw.setPixelSize(face->upem);
    Bytes b{face->raw.fontTable("MATH")};
    if (b.data.size() < 10 || b.u16(0) != 1)
        return nullptr;
    // These offsets count from the start of the MATH table, and 0 means the subtable is absent.
    const qsizetype constants = b.u16(4), glyphInfo = b.u16(6), variants = b.u16(8);
    if (constants == 0)
        return nullptr;
    face->constants.resize(constantCount);
    for (int k = 0; k < 4; ++k)
        face->constants[k] = b.s16(constants + 2 * k);
    // Each record is a 16-bit value followed by a 16-bit device offset that is skipped, hence the
    // step of 4 after the 8 leading bytes. axisHeight has index 5, so it is read at 8 + 4 * 1 =
    // 12.
    for (int k = 4; k < radicalDegreeBottomRaisePercent; ++k)
        face->constants[k] = b.s16(constants + 8 + 4 * (k - 4));
    face->constants[radicalDegreeBottomRaisePercent] = b.s16(constants + 8 + 4 * (radicalDegreeBottomRaisePercent - 4));
    // A zero or negative percentage would give scripts no usable size, so 70 and 50 percent stand
    // in.
    if (face->constants[scriptPercentScaleDown] <= 0)
        face->constants[scriptPercentScaleDown] = 70;
    if (face->constants[scriptScriptPercentScaleDown] <= 0)
        face->constants[scriptScriptPercentScaleDown] = 50;

    if (glyphInfo) {
        const qsizetype italicsAt = b.u16(glyphInfo);
        if (italicsAt) {
            const qsizetype base = glyphInfo + italicsAt;
            const QHash<quint32, int> cover = coverage(b, base + b.u16(base));
            const int count = b.u16(base + 2);
            // The coverage table may name more glyphs than there are values; indexes past the
            // count are dropped rather than read from unrelated bytes.
            for (auto it = cover.cbegin(); it != cover.cend(); ++it)
                if (it.value() < count)
                    face->italics.insert(it.key(), b.s16(base + 4 + 4 * it.value()));
        }
    }
    if (variants) {
        face->minOverlap = b.u16(variants);
        // The field at +2 is the vertical coverage and +6 its count. The horizontal counterparts
        // at +4 and +8 are passed over, and since the vertical offsets come first they start right
        // at +10.
        const QHash<quint32, int> cover = coverage(b, variants + b.u16(variants + 2));
        const int count = b.u16(variants + 6);
        for (auto it = cover.cbegin(); it != cover.cend(); ++it) {
            if (it.value() >= count)
                continue;
            const qsizetype at = variants + b.u16(variants + 10 + 2 * it.value());
            MathFace::Construction c;
            const int n = b.u16(at + 2);
            for (int k = 0; k < n; ++k)
                c.variants.emplace_back(b.u16(at + 4 + 4 * k), b.u16(at + 6 + 4 * k));
            // An assembly offset of 0 means the glyph has no parts. Otherwise the part count
            // follows a four-byte italics record, and ten-byte part records follow the count; bit
            // 0 of the flags marks a part that may repeat.
            if (const quint16 assembly = b.u16(at)) {
                const qsizetype a = at + assembly;
                const int parts = b.u16(a + 4);
                for (int k = 0; k < parts; ++k) {
                    const qsizetype p = a + 6 + 10 * k;
                    c.parts.push_back({b.u16(p), double(b.u16(p + 2)), double(b.u16(p + 4)), double(b.u16(p + 6)),
                                       (b.u16(p + 8) & 1) != 0});
                }
            }
            face->vertical.insert(it.key(), std::move(c));
        }
    }
    return face;
}

// ---- boxes ----

struct GlyphAt {
    int font; // index into the formula's fonts
    quint32 glyph;
    QPointF at;
};

// A laid-out piece with its origin at the left end of the baseline: w is the advance, h the extent
// above the baseline and d the extent below, both counted positive. Glyph and rule positions
// inside have y down, so anything above the baseline has a negative y. italic is the correction a
// following script or accent may use.
struct Box {
    double w = 0, h = 0, d = 0;
    double italic = 0;
    std::vector<GlyphAt> glyphs;
    std::vector<QRectF> rules;

    // Puts other with its origin at (x, y) of this box's coordinates (y down).
    void put(const Box& other, double x, double y)
    {
        for (const GlyphAt& g : other.glyphs)
            glyphs.push_back({g.font, g.glyph, g.at + QPointF(x, y)});
        for (const QRectF& r : other.rules)
            rules.push_back(r.translated(x, y));
    }
    // Appends other on the baseline, shifted down by y.
    void append(const Box& other, double y = 0)
    {
        // The old width is the insertion point, so the content goes in before w grows. A positive
        // y lowers the piece, which takes from its height and adds to its depth. put alone leaves
        // w, h and d untouched, so its callers set them by hand.
        put(other, w, y);
        w += other.w;
        h = std::max(h, other.h - y);
        d = std::max(d, other.d + y);
    }
};

// TeX's math style: the size level from 0 to 3 and whether superscripts are held lower (cramped).
// Scripts of display and text style both go to level 2, anything deeper to 3; a numerator drops
// just one level, so a fraction in display style has text-size parts. Subscripts and denominators
// are cramped.
struct Style {
    int level = 0; // display, text, script, scriptscript
    bool cramped = false;
    bool display() const { return level == 0; }
    Style sup() const { return {level <= 1 ? 2 : 3, cramped}; }
    Style sub() const { return {level <= 1 ? 2 : 3, true}; }
    Style num() const { return {level == 0 ? 1 : level == 1 ? 2 : 3, cramped}; }
    Style den() const { return {level == 0 ? 1 : level == 1 ? 2 : 3, true}; }
    Style crampedSelf() const { return {level, true}; }
};

// The finished formula, independent of the Layouter and the face it came from. runs[k] holds the
// glyphs and positions for fonts[k], so both vectors must have the same length.
class FormulaImpl final : public TexFormula {
public:
    double w = 0, h = 0, d = 0;
    std::vector<QRawFont> fonts;
    std::vector<std::pair<QList<quint32>, QList<QPointF>>> runs; // per font
    std::vector<QRectF> rules;

    double width() const override { return w; }
    double ascent() const override { return h; }
    double descent() const override { return d; }
    void paint(QPainter& painter, QPointF origin, const QColor& ink) const override
    {
        painter.save();
        painter.setPen(ink);
        // One glyph run per font size. Positions are relative to the formula's origin on the
        // baseline, so drawing at another origin needs no new layout.
        for (std::size_t k = 0; k < fonts.size(); ++k) {
            if (runs[k].first.isEmpty())
                continue;
            QGlyphRun run;
            run.setRawFont(fonts[k]);
            run.setGlyphIndexes(runs[k].first);
            run.setPositions(runs[k].second);
            painter.drawGlyphRun(origin, run);
        }
        for (const QRectF& r : rules)
            painter.fillRect(r.translated(origin), ink);
        painter.restore();
    }
};

// TeX's spacing between atom classes in mu: negative values apply only in
// display and text style.
constexpr int kSpacing[8][8] = {
    //        Ord Op  Bin Rel Open Close Punct Inner
    /*Ord*/ {0, 3, -4, -5, 0, 0, 0, -3},
    /*Op*/ {3, 3, 0, -5, 0, 0, 0, -3},
    /*Bin*/ {-4, -4, 0, 0, -4, 0, 0, -4},
    /*Rel*/ {-5, -5, 0, 0, -5, 0, 0, -5},
    /*Open*/ {0, 0, 0, 0, 0, 0, 0, 0},
    /*Close*/ {0, 3, -4, -5, 0, 0, 0, -3},
    /*Punct*/ {-3, -3, 0, -3, -3, -3, -3, -3},
    /*Inner*/ {-3, 3, -4, -5, -3, 0, -3, -3},
};

// Lays out one formula by mutual recursion: list places a row of nodes, node dispatches on the
// kind, and the kind's method calls list again for its children in the proper style. The glyph
// boxes hold indexes into fonts, so the two must be taken together. Use a new Layouter per
// formula, since an error is never cleared.
class Layouter {
public:
    Layouter(const MathFace& face, double size) : m_face(face), m_base(size) {}

    // The first failure, empty while all is well. Once it is set, list returns empty boxes and the
    // result must be discarded.
    QString error;
    std::vector<QRawFont> fonts;

    Box list(const List& items, Style style)
    {
        struct Laid {
            Box box;
            Cls cls;
            bool atom;
        };
        std::vector<Laid> laid;
        laid.reserve(items.size());
        for (const Node& n : items) {
            if (!error.isEmpty())
                return {};
            // Explicit spaces are laid out but are not atoms, so they neither take part in class
            // rules nor separate neighbours: the atoms on both sides of a space still get their
            // usual spacing in addition.
            laid.push_back({node(n, style), n.cls, n.kind != Node::Kind::Space});
        }
        if (!error.isEmpty())
            return {};
        // Binary operators with nothing to join read as ordinary atoms.
        int prev = -1;
        // This pass must finish before any spacing is added, because a class can change after its
        // neighbour is seen. In "a = -b" the minus follows a relation and becomes ordinary, so no
        // binary space surrounds it; an operator right before a relation, closing or punctuation
        // atom is changed backwards.
        for (int k = 0; k < int(laid.size()); ++k) {
            if (!laid[k].atom)
                continue;
            Cls& c = laid[k].cls;
            if (c == Cls::Bin) {
                const bool lone = prev < 0 || laid[prev].cls == Cls::Bin || laid[prev].cls == Cls::Op ||
                                  laid[prev].cls == Cls::Rel || laid[prev].cls == Cls::Open ||
                                  laid[prev].cls == Cls::Punct;
                if (lone)
                    c = Cls::Ord;
            } else if ((c == Cls::Rel || c == Cls::Close || c == Cls::Punct) && prev >= 0 &&
                       laid[prev].cls == Cls::Bin) {
                laid[prev].cls = Cls::Ord;
            }
            prev = k;
        }
        // An operator at the end of the row has no right operand either.
        if (prev >= 0 && laid[prev].cls == Cls::Bin)
            laid[prev].cls = Cls::Ord;
        Box out;
        prev = -1;
        const double mu = size(style) / 18;
        for (int k = 0; k < int(laid.size()); ++k) {
            if (laid[k].atom) {
                if (prev >= 0) {
                    // The row is the left atom and the column the right one, so the table must
                    // follow the numeric order of Cls. Ordinary then relation gives -5: at 18
                    // pixels that is 5 pixels in display or text style and nothing in scripts.
                    const int space = kSpacing[int(laid[prev].cls)][int(laid[k].cls)];
                    if (space > 0 || (space < 0 && style.level <= 1))
                        out.w += std::abs(space) * mu;
                }
                prev = k;
            }
            out.append(laid[k].box);
            // The row takes the correction of its last item, so that an accent over the row can
            // use it.
            out.italic = laid[k].box.italic;
        }
        return out;
    }

private:
    const MathFace& m_face;
    double m_base;
    std::map<long, int> m_fontOf;

    // Pixel size for a style. Display and text share the base size; with a script percentage of
    // 70, a base of 12 gives 8.4 at level 2.
    double size(Style style) const
    {
        if (style.level <= 1)
            return m_base;
        return m_base * m_face.constants[style.level == 2 ? scriptPercentScaleDown : scriptScriptPercentScaleDown] /
               100;
    }
    // A font constant in pixels: 250 units of 1000 at size 12 give 3. Meant for lengths only; the
    // percentages are read from constants directly.
    double c(C which, Style style) const { return m_face.constants[which] * size(style) / m_face.upem; }
    double scale(Style style) const { return size(style) / m_face.upem; }

    int font(double px)
    {
        // Sizes are rounded to 1/64 pixel so that floating-point noise does not create extra
        // fonts: 10 and 10.005 both give the key 640. The returned index stays valid because fonts
        // are only ever appended.
        const long key = std::lround(px * 64);
        auto hit = m_fontOf.find(key);
        if (hit != m_fontOf.end())
            return hit->second;
        QRawFont f = m_face.raw;
        f.setPixelSize(px);
        fonts.push_back(f);
        m_fontOf.emplace(key, int(fonts.size() - 1));
        return int(fonts.size() - 1);
    }

    Box glyphBox(quint32 glyph, Style style)
    {
        const MathFace::Metrics& m = m_face.of(glyph);
        const double k = scale(style);
        Box b;
        b.w = m.advance * k;
        // Height and depth never go below 0: a glyph whose ink floats wholly above the baseline,
        // such as a minus, gets depth 0 instead of a negative one.
        b.h = std::max(0.0, -m.ink.top() * k);
        b.d = std::max(0.0, m.ink.bottom() * k);
        b.italic = m_face.italics.value(glyph) * k;
        b.glyphs.push_back({font(size(style)), glyph, QPointF()});
        return b;
    }

    Box charBox(char32_t cp, Style style)
    {
        // Glyph 0 is the missing-glyph shape, so it is reported rather than drawn. Only the first
        // missing character is kept in the message.
        const quint32 g = m_face.glyph(cp);
        if (g == 0) {
            if (error.isEmpty())
                error = QStringLiteral("The math face has no '%1'").arg(QString::fromUcs4(&cp, 1));
            return {};
        }
        return glyphBox(g, style);
    }

    // The glyph grown to cover at least the height (ink top to bottom), or
    // its largest form; the box keeps the glyph's own baseline.
    Box tall(char32_t cp, double height, Style style)
    {
        const quint32 g = m_face.glyph(cp);
        if (g == 0)
            return charBox(cp, style);
        const double k = scale(style);
        const auto it = m_face.vertical.constFind(g);
        if (it == m_face.vertical.constEnd())
            return glyphBox(g, style);
        quint32 best = g;
        // Takes the first variant that is tall enough, relying on the font listing them from small
        // to large. With heights of 12, 18 and 24 pixels and 20 wanted, the third is used. If none
        // reaches, the parts are stacked, or failing those the last variant serves.
        for (const auto& [variant, advance] : it->variants) {
            best = variant;
            if (advance * k >= height)
                return glyphBox(variant, style);
        }
        if (it->parts.empty())
            return glyphBox(best, style);
        return assembly(it->parts, height, style);
    }

    // Stacks parts from bottom to top, repeating every extender equally often until the wanted
    // height is reached. Neighbouring parts overlap by the font's minimum so that no seam shows.
    Box assembly(const std::vector<MathFace::Part>& parts, double height, Style style)
    {
        const double k = scale(style);
        double fixed = 0, extending = 0;
        int fixedCount = 0, extCount = 0;
        for (const auto& p : parts) {
            (p.extender ? extending : fixed) += p.full * k;
            (p.extender ? extCount : fixedCount) += 1;
        }
        const double overlap = m_face.minOverlap * k;
        int repeat = 0;
        // Height with n repeats; the joints number one less than the parts. Two fixed parts of
        // 500, one extender of 400 and an overlap of 20 give 980 + 380n, so a height of 2000 needs
        // n = 3.
        const auto total = [&](int n) { return fixed + n * extending - overlap * (fixedCount + n * extCount - 1); };
        // Repeating helps only if an extender adds more than its overlaps take away; otherwise the
        // total would never grow. The cap of 200 bounds the glyph count for extreme heights.
        if (extCount > 0 && extending > overlap * extCount)
            while (total(repeat) < height && repeat < 200)
                ++repeat;
        Box b;
        double cursor = 0; // the bottom of the next part, y down
        const int f = font(size(style));
        for (const auto& p : parts) {
            const int times = p.extender ? repeat : 1;
            for (int t = 0; t < times; ++t) {
                const MathFace::Metrics& m = m_face.of(p.glyph);
                const double bottom = m.ink.bottom() * k;
                // Subtracting the ink bottom puts the part's lowest ink exactly at the cursor,
                // wherever the glyph sits relative to its own baseline.
                b.glyphs.push_back({f, p.glyph, QPointF(0, cursor - bottom)});
                b.w = std::max(b.w, m.advance * k);
                cursor -= p.full * k - overlap;
            }
        }
        // The loop subtracted an overlap after the last part too, where no joint follows, so one
        // is given back. The stack stands on the baseline with no depth; callers move it into
        // place.
        b.h = -(cursor - overlap);
        b.d = 0;
        return b;
    }

    // Moves a box vertically so its ink centre sits on the math axis.
    Box onAxis(const Box& b, Style style)
    {
        // A box with height 10 and depth 0 and an axis at 3 moves down by 5 - 3 = 2, becoming
        // height 8 and depth 2, whose middle is again at 3.
        const double shift = (b.h - b.d) / 2 - c(axisHeight, style); // positive: move down
        Box out;
        out.put(b, 0, shift);
        out.w = b.w;
        out.h = b.h - shift;
        out.d = b.d + shift;
        out.italic = b.italic;
        return out;
    }

    // Lays out the node's nucleus by kind, then attaches its scripts. Children are indexed without
    // a check, so the parser must supply two for a fraction and at least one for a group, root,
    // fence or accent.
    Box node(const Node& n, Style style)
    {
        Box base;
        switch (n.kind) {
        case Node::Kind::Glyph: base = charBox(n.cp, style); break;
        case Node::Kind::Space: base.w = n.mu * size(style) / 18; break;
        case Node::Kind::Word:
        case Node::Kind::Text: base = word(n.word, style); break;
        case Node::Kind::Group: base = list(n.kids[0], style); break;
        case Node::Kind::Frac: base = fraction(n, style); break;
        case Node::Kind::Sqrt: base = radical(n, style); break;
        case Node::Kind::BigOp: base = bigOperator(n, style); break;
        case Node::Kind::Fence: base = fence(n, style); break;
        case Node::Kind::Accent: base = accent(n, style); break;
        }
        if (!n.hasSup && !n.hasSub)
            return base;
        // Scripts go above and below only in display style and only for big operators and words;
        // elsewhere the same node gets them at the side.
        const bool limits = n.limits && style.display() && (n.kind == Node::Kind::BigOp || n.kind == Node::Kind::Word);
        return limits ? withLimits(base, n, style) : withScripts(base, n, style);
    }

    Box word(const QString& text, Style style)
    {
        Box b;
        for (const uint cp : text.toUcs4()) {
            // A blank only advances the width, so it adds no glyph.
            if (cp == u' ') {
                b.w += m_face.of(m_face.glyph(cp)).advance * scale(style);
                continue;
            }
            b.append(charBox(cp, style));
        }
        return b;
    }

    // Stacks numerator and denominator around a rule centred on the math axis. u and v are the
    // distances of their baselines above and below the fraction's own baseline.
    Box fraction(const Node& n, Style style)
    {
        const Box num = list(n.kids[0], style.num());
        const Box den = list(n.kids[1], style.den());
        const bool d = style.display();
        const double t = c(fractionRuleThickness, style), a = c(axisHeight, style);
        double u = c(d ? fractionNumeratorDisplayStyleShiftUp : fractionNumeratorShiftUp, style);
        double v = c(d ? fractionDenominatorDisplayStyleShiftDown : fractionDenominatorShiftDown, style);
        // The font's shifts are minimums; tall contents push further out to keep the gap to the
        // rule. With the axis at 3, a rule of 0.4, a gap of 1 and a numerator depth of 2, u is at
        // least 3 + 0.2 + 1 + 2 = 6.2.
        u = std::max(u, a + t / 2 + c(d ? fractionNumDisplayStyleGapMin : fractionNumeratorGapMin, style) + num.d);
        v = std::max(v, den.h + c(d ? fractionDenomDisplayStyleGapMin : fractionDenominatorGapMin, style) + t / 2 - a);
        const double pad = 0.12 * size(style);
        const double inner = std::max(num.w, den.w);
        Box b;
        b.w = inner + 2 * pad;
        b.put(num, pad + (inner - num.w) / 2, -u);
        b.put(den, pad + (inner - den.w) / 2, v);
        b.rules.emplace_back(pad, -(a + t / 2), inner, t);
        b.h = u + num.h;
        b.d = v + den.d;
        return b;
    }

    // Builds a root sign tall enough for body, gap and rule, then lines up its top with the rule's
    // top. A second child, if present, is the degree.
    Box radical(const Node& n, Style style)
    {
        const Box body = list(n.kids[0], style.crampedSelf());
        double gap = c(style.display() ? radicalDisplayStyleVerticalGap : radicalVerticalGap, style);
        const double t = c(radicalRuleThickness, style);
        const double need = body.h + body.d + gap + t;
        const Box sign = tall(0x221A, need, style);
        const double signHeight = sign.h + sign.d;
        // Signs come in steps, so the excess is shared: for a need of 20 and a sign of 24, the gap
        // grows by 2 and the sign reaches 2 below the body.
        if (signHeight > need)
            gap += (signHeight - need) / 2;
        const double top = body.h + gap + t; // the rule's top above the baseline
        const double shift = sign.h - top;   // moves the sign down
        Box b;
        double x = 0;
        if (n.kids.size() > 1) {
            const Box degree = list(n.kids[1], Style{3, false});
            const double before = c(radicalKernBeforeDegree, style), after = c(radicalKernAfterDegree, style);
            const double raise = m_face.constants[radicalDegreeBottomRaisePercent] / 100 * signHeight;
            // Counted with y down: the sign's bottom edge is at sign.d + shift, and the degree's
            // baseline lies above it by a percentage of the sign's height.
            const double baseline = sign.d + shift - raise;
            b.put(degree, before, baseline);
            b.h = std::max(b.h, degree.h - baseline);
            // A negative kern after the degree pulls the sign under it; the limit at 0 keeps the
            // sign from starting left of the box.
            x = std::max(0.0, before + degree.w + after);
        }
        b.put(sign, x, shift);
        x += sign.w;
        b.put(body, x, 0);
        b.rules.emplace_back(x, -top, body.w, t);
        b.w = x + body.w;
        b.h = std::max(b.h, top + c(radicalExtraAscender, style));
        b.d = std::max(body.d, sign.d + shift);
        return b;
    }

    Box bigOperator(const Node& n, Style style)
    {
        Box b;
        // Display style asks for a variant of at least the font's minimum operator height; other
        // styles keep the normal glyph. Both are then centred on the axis.
        if (style.display())
            b = tall(n.cp, c(displayOperatorMinHeight, style), style);
        else
            b = charBox(n.cp, style);
        return onAxis(b, style);
    }

    Box fence(const Node& n, Style style)
    {
        const Box body = list(n.kids[0], style);
        const double a = c(axisHeight, style);
        // Fences are centred on the axis, so the side of the body that reaches further from it
        // decides the size for both halves.
        const double delta = std::max(body.h - a, body.d + a);
        // TeX's rule that a delimiter may fall slightly short: 90.1 percent of the full height, or
        // half an em less, whichever is larger. At size 10, a delta of 17 gives max(30.6, 29) =
        // 30.6, while a delta of 50 gives max(90.1, 95) = 95.
        const double height = std::max(delta * 2 * 0.901, 2 * delta - 0.5 * size(style));
        const auto side = [&](char32_t cp) {
            // A code point of 0 stands for an invisible delimiter, which still takes a little
            // width.
            if (cp == 0) {
                Box empty;
                empty.w = 0.12 * size(style);
                return empty;
            }
            return onAxis(tall(cp, height, style), style);
        };
        Box b = side(n.left);
        b.append(body);
        b.append(side(n.right));
        return b;
    }

    Box accent(const Node& n, Style style)
    {
        const Box base = list(n.kids[0], style.crampedSelf());
        const quint32 g = m_face.glyph(n.cp);
        if (g == 0)
            return charBox(n.cp, style);
        const MathFace::Metrics& m = m_face.of(g);
        const double k = scale(style);
        // The accent glyph is drawn for a base of accentBaseHeight; a taller base raises it by the
        // difference, and a lower one leaves it alone. A base of 7 against 4.5 gives a lift of
        // 2.5.
        const double lift = std::max(0.0, base.h - c(accentBaseHeight, style));
        // Centres the accent's ink, not its advance, over the base, moved right by half the italic
        // correction to follow a slanted letter. The box width stays that of the base.
        const double x = base.w / 2 + base.italic / 2 - (m.ink.left() + m.ink.width() / 2) * k;
        Box b = base;
        b.glyphs.push_back({font(size(style)), g, QPointF(x, -lift)});
        b.h = std::max(base.h, -m.ink.top() * k + lift);
        return b;
    }

    Box withScripts(const Box& base, const Node& n, Style style)
    {
        // For a single character the font's standard shifts suffice; larger bases also tie the
        // scripts to their actual top and bottom edges.
        const bool simple = n.kind == Node::Kind::Glyph;
        Box sup, sub;
        if (n.hasSup)
            sup = list(n.sup, style.sup());
        if (n.hasSub)
            sub = list(n.sub, style.sub());
        double u = 0, v = 0;
        if (n.hasSup) {
            u = c(style.cramped ? superscriptShiftUpCramped : superscriptShiftUp, style);
            u = std::max(u, sup.d + c(superscriptBottomMin, style));
            if (!simple)
                u = std::max(u, base.h - c(superscriptBaselineDropMax, style));
        }
        if (n.hasSub) {
            v = c(subscriptShiftDown, style);
            v = std::max(v, sub.h - c(subscriptTopMax, style));
            if (!simple)
                v = std::max(v, base.d + c(subscriptBaselineDropMin, style));
        }
        if (n.hasSup && n.hasSub) {
            // Distance from the superscript's bottom to the subscript's top; negative when they
            // overlap.
            const double gap = (u - sup.d) - (sub.h - v);
            const double want = c(subSuperscriptGapMin, style);
            if (gap < want) {
                const double missing = want - gap;
                // The superscript is raised first, but only until its bottom reaches the font's
                // limit; the subscript takes the rest. If 1.5 is missing and the bottom is at 3
                // with a limit of 4, the superscript rises by 1 and the subscript drops by 0.5.
                const double raise =
                    std::min(missing, std::max(0.0, c(superscriptBottomMaxWithSubscript, style) - (u - sup.d)));
                u += raise;
                v += missing - raise;
            }
        }
        Box b = base;
        b.italic = 0;
        const double italic = n.kind == Node::Kind::BigOp ? base.italic : simple ? base.italic : 0;
        double right = base.w;
        if (n.hasSup) {
            b.put(sup, base.w + italic, -u);
            b.h = std::max(b.h, u + sup.h);
            right = std::max(right, base.w + italic + sup.w);
        }
        if (n.hasSub) {
            // A big operator leans, so its subscript is tucked left by the correction while the
            // superscript moves right by it. A plain character moves just its superscript.
            const double x = n.kind == Node::Kind::BigOp ? base.w - italic : base.w;
            b.put(sub, x, v);
            b.d = std::max(b.d, v + sub.d);
            right = std::max(right, x + sub.w);
        }
        b.w = right + c(spaceAfterScript, style);
        return b;
    }

    // Centres the limits over and under the base in a box as wide as the widest of the three. Half
    // the italic correction moves the upper limit right and the lower one left, following the
    // slant.
    Box withLimits(const Box& base, const Node& n, Style style)
    {
        Box sup, sub;
        if (n.hasSup)
            sup = list(n.sup, style.sup());
        if (n.hasSub)
            sub = list(n.sub, style.sub());
        const double w = std::max({base.w, sup.w, sub.w});
        Box b;
        b.w = w;
        b.put(base, (w - base.w) / 2, 0);
        b.h = base.h;
        b.d = base.d;
        if (n.hasSup) {
            // The limit's baseline keeps a minimum distance from the base, and a deep limit moves
            // further out so that its lowest ink still keeps the gap.
            const double rise = std::max(c(upperLimitBaselineRiseMin, style), c(upperLimitGapMin, style) + sup.d);
            b.put(sup, (w - sup.w) / 2 + base.italic / 2, -(base.h + rise));
            b.h = base.h + rise + sup.h;
        }
        if (n.hasSub) {
            const double drop = std::max(c(lowerLimitBaselineDropMin, style), c(lowerLimitGapMin, style) + sub.h);
            b.put(sub, (w - sub.w) / 2 - base.italic / 2, base.d + drop);
            b.d = base.d + drop + sub.d;
        }
        return b;
    }
};

} // namespace

// ---- the engines ----

namespace {

// Parses and lays out one formula in uncramped display style, then sorts the glyphs of the final
// box by font. A parse error or a missing character gives a null formula and the message.
TexMathResult layOut(const MathFace& face, const QString& source, double pixelSize)
{
    QString error;
    const std::optional<List> parsed = texmath::parse(source, error);
    if (!parsed)
        return {nullptr, error};
    Layouter layouter(face, pixelSize);
    const Box box = layouter.list(*parsed, Style{0, false});
    if (!layouter.error.isEmpty())
        return {nullptr, layouter.error};
    auto formula = std::make_shared<FormulaImpl>();
    formula->w = box.w;
    formula->h = box.h;
    formula->d = box.d;
    formula->fonts = layouter.fonts;
    // Sized before the loop because each glyph's font number indexes runs directly.
    formula->runs.resize(formula->fonts.size());
    for (const GlyphAt& g : box.glyphs) {
        formula->runs[g.font].first.append(g.glyph);
        formula->runs[g.font].second.append(g.at);
    }
    formula->rules = box.rules;
    return {std::move(formula), QString()};
}

} // namespace

TexMathResult AbsentTexMath::layout(const QString&, double)
{
    return {nullptr, QStringLiteral("No math typesetting on this system")};
}

OpenTypeTexMath::OpenTypeTexMath(std::shared_ptr<const MathFace> face) : m_face(std::move(face)) {}
OpenTypeTexMath::~OpenTypeTexMath() = default;

std::shared_ptr<OpenTypeTexMath> OpenTypeTexMath::fromFile(const QString& path)
{
    std::shared_ptr<MathFace> face = loadFace(path);
    if (!face)
        return nullptr;
    return std::make_shared<OpenTypeTexMath>(std::move(face));
}

std::shared_ptr<OpenTypeTexMath> OpenTypeTexMath::fromSystem()
{
    // Tried in this order; a file that is missing or has no usable MATH table is passed over, and
    // the result is null if none loads.
    static const QStringList faces{
        QStringLiteral("/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyretermes-math.otf"),
        QStringLiteral("/usr/share/texmf/fonts/opentype/public/tex-gyre-math/texgyrepagella-math.otf"),
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf"),
    };
    for (const QString& path : faces)
        if (auto engine = fromFile(path))
            return engine;
    return nullptr;
}

TexMathResult OpenTypeTexMath::layout(const QString& source, double pixelSize)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused along with
    // zero, negative and huge sizes.
    if (!(pixelSize > 0 && pixelSize < 1000))
        return {nullptr, QStringLiteral("No size to lay out at")};
    // Refused before the cache, which would otherwise hold huge keys.
    if (source.size() > kTexMathMaxLength)
        return {nullptr, QStringLiteral("Longer than %1 characters").arg(kTexMathMaxLength)};
    // The size text cannot contain a newline, so size and source never run together. The number is
    // printed with six significant digits, so sizes that differ only beyond that share an entry.
    const QString key = QString::number(pixelSize) + u'\n' + source;
    if (const TexMathResult* hit = m_cache.object(key))
        return *hit;
    const TexMathResult result = layOut(*m_face, source, pixelSize);
    // The cache owns its own copy and may evict it at any time, hence the return of the local
    // result. Failures are cached too, so a bad formula is not parsed again on every repaint.
    m_cache.insert(key, new TexMathResult(result));
    return result;
}

namespace {

std::mutex g_engineMutex;
std::shared_ptr<TexMath> g_engine;

std::shared_ptr<TexMath> defaultEngine()
{
    if (auto engine = OpenTypeTexMath::fromSystem())
        return engine;
    return std::make_shared<AbsentTexMath>();
}

} // namespace

// Creates the default engine on the first call. The lock covers the pointer, not the use of the
// returned reference: after install swaps engines, the old one lives only as long as someone holds
// the pointer install returned.
TexMath& TexMath::current()
{
    std::lock_guard lock(g_engineMutex);
    if (!g_engine)
        g_engine = defaultEngine();
    return *g_engine;
}

// Swaps the engine and hands back the former one, which is null if none had been created yet.
// Installing null makes the next call to current choose the default again.
std::shared_ptr<TexMath> TexMath::install(std::shared_ptr<TexMath> engine)
{
    std::lock_guard lock(g_engineMutex);
    std::shared_ptr<TexMath> previous = std::move(g_engine);
    g_engine = std::move(engine);
    return previous;
}

} // namespace tavrin::docs
