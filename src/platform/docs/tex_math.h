#pragma once

// A small TeX math layout of our own: the common subset of TeX's math mode
// parsed into boxes, laid out with the constants of an OpenType MATH table
// and painted with QPainter. Nothing outside the subset is guessed at: such
// a source is unreadable, and callers show it as it is. No TeX program ever
// runs.

#include <QCache>
#include <QColor>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QRawFont;

namespace tavrin::docs {

// A laid-out formula; the origin is the left end of its baseline.
class TexFormula {
public:
    virtual ~TexFormula();
    virtual double width() const = 0;
    virtual double ascent() const = 0;
    virtual double descent() const = 0;
    virtual void paint(QPainter& painter, QPointF origin, const QColor& ink) const = 0;
};

struct TexMathResult {
    std::shared_ptr<const TexFormula> formula; // null when unreadable
    QString error;                             // why, when unreadable
    bool readable() const { return formula != nullptr; }
};

// Longest source and deepest nesting read; past them a source is unreadable.
inline constexpr int kTexMathMaxLength = 4000;
inline constexpr int kTexMathMaxDepth = 64;

// Why the source lies outside the subset, or nothing when it is inside.
// Needs no font.
std::optional<QString> texMathSyntaxError(const QString& source);

class TexMath {
public:
    virtual ~TexMath();
    // The source as given (callers trim); display style at the pixel size.
    virtual TexMathResult layout(const QString& source, double pixelSize) = 0;

    // The installed engine: the OpenType one over the first math face
    // found, else the absent one.
    static TexMath& current();
    // Null puts the default back; hands back the previous.
    static std::shared_ptr<TexMath> install(std::shared_ptr<TexMath> engine);
};

// Reads nothing: every source is unreadable.
class AbsentTexMath final : public TexMath {
public:
    TexMathResult layout(const QString& source, double pixelSize) override;
};

struct MathFace;

// The layout over one OpenType face with a MATH table, with a cache of the
// last results by source and size.
class OpenTypeTexMath final : public TexMath {
public:
    // Null when the file cannot be read or has no usable MATH table.
    static std::shared_ptr<OpenTypeTexMath> fromFile(const QString& path);
    // The first of the system's math faces that loads, or null.
    static std::shared_ptr<OpenTypeTexMath> fromSystem();

    explicit OpenTypeTexMath(std::shared_ptr<const MathFace> face);
    ~OpenTypeTexMath() override;
    TexMathResult layout(const QString& source, double pixelSize) override;
    qsizetype cached() const { return m_cache.size(); }

private:
    std::shared_ptr<const MathFace> m_face;
    QCache<QString, TexMathResult> m_cache{256};
};

} // namespace tavrin::docs
