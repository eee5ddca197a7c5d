// An equation's source, as pasted or sent over MCP: the syntax check and the
// layout agree, a refusal gives its reason in one line, and a formula that
// lays out has finite measures and paints.
#include "fuzz_support.h"

#include "platform/docs/tex_math.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace tavrin;
using namespace tavrin::docs;

namespace {

OpenTypeTexMath* engine = nullptr;

bool measured(double v) { return std::isfinite(v) && std::abs(v) < 1e7; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Neither is ever freed: a GUI application object cannot end in the
    // exit handlers, and the engine's font must not outlive it.
    new QGuiApplication(argc, argv);
    static const auto* face = new std::shared_ptr<OpenTypeTexMath>(OpenTypeTexMath::fromSystem());
    engine = face->get();
    fuzz::check(engine != nullptr, "no math face: install fonts-texgyre-math");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString source = fuzz::text(data, size);
    const std::optional<QString> syntax = texMathSyntaxError(source);
    const TexMathResult r = engine->layout(source, 17);
    if (syntax) {
        fuzz::check(!r.readable(), "laid out a source the syntax check refuses", source);
        fuzz::check(r.error == *syntax, "layout and syntax check give different reasons", r.error + u'|' + *syntax);
    }
    if (!r.readable()) {
        fuzz::check(fuzz::isOneLine(r.error), "refusal not one line", r.error);
        fuzz::check(syntax || r.error.startsWith(QStringLiteral("The math face has no")), "refused for no reason",
                    r.error);
        return 0;
    }
    const TexFormula& f = *r.formula;
    // A negative space may leave a formula narrower than nothing; its
    // views clamp such measures.
    fuzz::check(measured(f.width()) && measured(f.ascent()) && measured(f.descent()), "measures",
                QStringLiteral("%1 %2 %3").arg(f.width()).arg(f.ascent()).arg(f.descent()));
    // Painted on a bounded canvas: what lies outside is clipped.
    QImage image(int(std::clamp(f.width(), 0.0, 600.0)) + 4, int(std::clamp(f.ascent() + f.descent(), 0.0, 200.0)) + 4,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        f.paint(p, QPointF(2, 2 + std::clamp(f.ascent(), 0.0, 200.0)), Qt::black);
    }
    // A larger size reads the same way.
    const TexMathResult big = engine->layout(source, 40);
    fuzz::check(big.readable() || big.error.startsWith(QStringLiteral("The math face has no")),
                "readable at one size only", big.error);
    return 0;
}
