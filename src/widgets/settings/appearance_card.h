#pragma once

// The "Appearance" card: the theme pack grid with its category chips, the
// app font, the app icon, the writing font and size, and the ambient glow
// switch, above the two clock rows. Every choice is stored at once and the
// card shows what it reads back.

#include "theme/theme_pack.h"
#include "widgets/settings/clock_settings_rows.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::widgets::settings {

// The app icons, in the picker's order: id and label.
struct AppIconChoice {
    const char* id;
    const char* label;
};
inline constexpr AppIconChoice kAppIcons[] = {
    {"default", "Lilac"}, {"midnight", "Midnight"}, {"pastel", "Pastel"}, {"ocean", "Ocean"},
    {"rose", "Rose"},     {"mint", "Mint"},         {"sunset", "Sunset"},
};

// One theme pack's tile: a 64 px preview strip over its name and tagline.
// `current` is the app's colours (the accent of the check badge); `sceneTime`
// the clock of a live preview.
struct ThemeCard {
    static constexpr double kStripHeight = 64;
    static constexpr double kRadius = 11;
    static double height();
    static void paint(QPainter& p, const QRectF& rect, const theme::ThemePack& pack, bool selected,
                      const theme::TavrixColors& current, double sceneTime);
};

class ThemePackPicker : public ClockRows {
    Q_OBJECT

public:
    explicit ThemePackPicker(QWidget* parent = nullptr);
    ~ThemePackPicker() override;

    // 3 columns from 420 px, else 2; cards 8 px apart.
    static int columnsFor(double width);
    static double cardWidthFor(double width);

    // Built-in, installed, then catalogue packs (lists still loading or
    // failed count as empty).
    const QList<theme::ThemePack>& fullList() const { return m_all; }
    QList<theme::ThemePack> shownPacks() const;
    std::optional<theme::ThemeCategory> category() const { return m_category; }
    void setCategory(std::optional<theme::ThemeCategory> category);
    QString currentId() const { return m_current; }
    // The clock the cards' live scenes are shown still at: a grid of moving
    // previews costs far more than the panel around them.
    static constexpr double kPreviewClock = 12.4;
    // A tap on a pack's card.
    void choose(const theme::ThemePack& pack);

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    QList<theme::ThemePack> m_all;
    QList<theme::ThemePack> m_installed;
    std::optional<theme::ThemeCategory> m_category;
    QString m_current = QStringLiteral("default");
};

// "Aa" in the display family over the label in the body family.
struct FontChoice {
    static constexpr double kWidth = 92;
    static double height();
    static void paint(QPainter& p, const QRectF& rect, const QString& display, const std::optional<QString>& body,
                      const QString& label, bool selected, const theme::TavrixColors& c);
};

class FontPicker : public ClockRows {
    Q_OBJECT

public:
    explicit FontPicker(QWidget* parent = nullptr);
    QString selectedId() const { return m_selected; }

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    QString m_selected;
};

class AppIconPicker : public ClockRows {
    Q_OBJECT

public:
    explicit AppIconPicker(QWidget* parent = nullptr);
    QString storedId() const { return m_stored; }

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    QString m_stored;
};

class WritingPicker : public ClockRows {
    Q_OBJECT

public:
    static constexpr double kSizes[] = {12, 13, 15, 17, 20};

    explicit WritingPicker(QWidget* parent = nullptr);
    QString storedFont() const { return m_font; }
    double storedSize() const { return m_size; }
    // The family the size chips draw "A" in.
    std::optional<QString> chipFamily() const;

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    QString m_font;
    double m_size = 13;
};

class AmbientGlowToggle : public ClockRows {
    Q_OBJECT

public:
    explicit AmbientGlowToggle(QWidget* parent = nullptr);
    bool on() const { return m_on; }

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    bool m_on = true;
};

// The card's body: the pickers, the glow switch and the clock rows.
QWidget* makeAppearanceCard(QWidget* parent);
// Puts the body in the Appearance slot.
void registerAppearanceCard();

} // namespace tavrin::widgets::settings
