#pragma once

// The app's one theme built from the colour tokens: the typefaces, the text
// styles and the Qt palette and font that stock widgets get.

#include "theme/tavrix_colors.h"

#include <QFont>
#include <QList>
#include <QPalette>
#include <QString>

#include <optional>

class QWidget;

namespace tavrin::theme {

struct AppFont {
    QString id;
    QString label;
    std::optional<QString> bodyFamily; // none: the toolkit's default face
    QString displayFamily;
    QString description;
};

struct WritingFont {
    QString id;
    QString label;
    std::optional<QString> family; // none for "match": the app font's body family
    QString description;
};

struct TextStyle {
    double size = 13;
    int weight = 400;
    quint32 color = 0;
    double letterSpacing = 0;
    bool display = false; // the display family, else the body family

    // At the given scaled pixel size, in the current families.
    QFont font(double px) const;
};

struct TextStyles {
    TextStyle displaySmall, titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge,
        labelMedium, labelSmall;
};

struct AppThemeData {
    TavrixColors colors;
    QPalette palette;
    TextStyles text;
    std::optional<QString> bodyFamily;
    std::optional<QString> displayFamily;
};

class AppTheme {
public:
    static const QList<AppFont>& appFonts();
    static const QList<WritingFont>& writingFonts();
    // An unknown or absent id gives the first ("default") entry.
    static const AppFont& fontById(const std::optional<QString>& id);
    // Stores the font's display and body families in the process-wide state.
    static void applyFont(const std::optional<QString>& id);
    // The writing font's family; "match" or an unknown id: the current body
    // family (none while the app font has none).
    static std::optional<QString> writingFamily(const std::optional<QString>& id);
    static std::optional<QString> currentBodyFamily();
    static std::optional<QString> currentDisplayFamily();

    static AppThemeData dark(const TavrixColors& colors);
    // What every widget of the app gets, those in windows of their own
    // included: the palette (text selection in the accent at 35 %) and the
    // tooltips' look. Does nothing without a QApplication.
    static void applyAppWide(const AppThemeData& theme);

    // Maps the families the catalogues name to the free faces installed
    // with the app, so that asking for a family by name finds one.
    static void installFontSubstitutions();
    // The app's own font at a pixel size: the body family or the default.
    static QFont bodyFont(double px);
};

} // namespace tavrin::theme
