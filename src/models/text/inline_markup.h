#pragma once

// The light inline markup of notes and page text.
//
// parseInline reads the four markers "**" (bold), "~~" (strike), "`" (code)
// and "_" (italic) into styled runs, as the PDF documents draw them.
// renderMarkup is the editors' live drawing, which also knows "==" highlight,
// a single "*" italic, headings and line prefixes, and can keep the markers
// in place so that the drawn text matches the edited text.

#include <QList>
#include <QString>

#include <optional>

QT_FORWARD_DECLARE_CLASS(QTextCharFormat)

namespace tavrin::models {

struct MarkupStyle {
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strike = false;

    bool operator==(const MarkupStyle&) const = default;

    bool isPlain() const { return !bold && !italic && !code && !strike; }

    struct Changes {
        std::optional<bool> bold;
        std::optional<bool> italic;
        std::optional<bool> code;
        std::optional<bool> strike;
    };
    MarkupStyle copyWith(const Changes& changes) const;
};

struct MarkupSpan {
    QString text; // markers removed
    MarkupStyle style;

    bool operator==(const MarkupSpan&) const = default;
};

// The runs of the text in order; neighbouring runs never share a style and
// no run is empty. Unclosed markers and empty pairs stay literal text;
// nothing inside code is markup; there is no escape character.
QList<MarkupSpan> parseInline(const QString& text);
// At least one run is styled.
bool hasInlineMarkup(const QString& text);
// parseInline's runs with the editors' lone "*" italic read inside every
// run that is not code (never across a line break), so that a print shows
// the italics the editor shows.
QList<MarkupSpan> parseInlineAsEdited(const QString& text);

// What the live markup draws with. Colours are ARGB.
struct MarkupLook {
    quint32 text = 0xFF000000;
    quint32 accent = 0xFF808080;   // shown markers (at 55 %), done to-dos, quote tint
    quint32 prefix = 0xFF000000;   // check boxes, bullets, numbers, quote bars
    quint32 highlight = 0xFFFFFF00;
    quint32 codeFill = 0xFFEEEEEE;
    QString fontFamily;
    double textSize = 13;

    bool operator==(const MarkupLook&) const = default;
};

// A text style in which every field may be left to the surrounding style.
struct MarkupTextStyle {
    std::optional<quint32> color;
    std::optional<quint32> background;
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;
    std::optional<int> fontWeight; // 700 is bold
    std::optional<bool> italic;
    std::optional<bool> strike;
    std::optional<double> lineHeight; // a multiple of the font size

    bool operator==(const MarkupTextStyle&) const = default;

    // The fields this style sets, for a rich text run. The line height is a
    // paragraph property and is left out.
    QTextCharFormat toCharFormat() const;
};

struct StyledRun {
    QString text;
    MarkupTextStyle style; // complete: the body style with the run's changes

    bool operator==(const StyledRun&) const = default;
};

struct StyledText {
    MarkupTextStyle style; // the body style
    QList<StyledRun> runs;

    bool operator==(const StyledText&) const = default;

    // The runs' texts joined; equals the source text when markers are shown.
    QString plainText() const;
};

inline constexpr double kMarkerOpacity = 0.55;
inline constexpr double kQuoteTint = 0.35;
inline const char* const kCodeFontFamily = "JetBrainsMono";

// The styled text of the editors' live markup. With showMarkers every
// character of the text is drawn once, in order; without, markers are
// dropped and list prefixes become symbols.
StyledText renderMarkup(const QString& text, const MarkupLook& look, bool showMarkers,
                        const MarkupTextStyle& base = {});

} // namespace tavrin::models
