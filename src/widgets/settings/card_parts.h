#pragma once

// Painted pieces shared by the preference cards: check rows, switch rows,
// sliders, wrapped text, the app's preview images, and the one-control
// heading and divider rows between a card's parts.

#include "theme/tavrix_colors.h"
#include "theme/ui_metrics.h"
#include "widgets/settings/settings_controls.h"
#include "widgets/theme/icon_font.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace tavrin::models {
struct CompanionSettings;
}
namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::widgets::settings {

namespace card_glyph {
constexpr Glyph add = Glyph(0xe145);
constexpr Glyph autorenew = Glyph(0xe863);
constexpr Glyph boxEmpty = Glyph(0xe835);
constexpr Glyph boxTicked = Glyph(0xe834);
constexpr Glyph equalizer = Glyph(0xe01d);
constexpr Glyph key = Glyph(0xe73c);
constexpr Glyph musicNote = Glyph(0xe405);
constexpr Glyph palette = Glyph(0xe40a);
constexpr Glyph pause = Glyph(0xe034);
constexpr Glyph play = Glyph(0xe037);
constexpr Glyph repeat = Glyph(0xe040);
constexpr Glyph shuffle = Glyph(0xe043);
constexpr Glyph stop = Glyph(0xe047);
constexpr Glyph sunny = Glyph(0xe430);
constexpr Glyph visibilityOff = Glyph(0xe8f5);
constexpr Glyph volumeDown = Glyph(0xe04d);
constexpr Glyph volumeOff = Glyph(0xe04f);
constexpr Glyph volumeUp = Glyph(0xe050);
constexpr Glyph wallpaper = Glyph(0xe1bc);
} // namespace card_glyph

// A rounded switch; on: in the accent with its contrast knob.
void paintSwitch(QPainter& p, const QRectF& r, bool on, const theme::TavrixColors& c);

// The text wrapped to the rect's width from its top; the height it takes.
// Null painter: measures only.
double paintWrapped(QPainter* p, const QRectF& rect, const QString& text, const QFont& font, const QColor& ink);

// A title over a detail line and a switch at the right end; `hit` gets the
// switch row's tap rect. The height.
double switchRow(QPainter* p, double width, const QString& title, const QString& detail, bool on,
                 const theme::TavrixColors& c, const theme::TextScale& scale,
                 const std::function<void(const QRectF&)>& hit);

// A check box of 18 px (ticked in the accent, empty in faint ink), 8 px,
// then the label in ink, wrapping. The row's height at that width.
double checkRowHeight(double width, const QString& label, const QFont& font);
void paintCheckRow(QPainter& p, const QRectF& rect, bool on, const QString& label, const theme::TavrixColors& c,
                   const QFont& font);

// A thin track with the accent up to the value and a small round thumb.
void paintSlider(QPainter& p, const QRectF& rect, double value, const theme::TavrixColors& c);
// The value under x on that track, 0..1; with steps, snapped to them.
double sliderValueAt(double x, const QRectF& rect, int steps = 0);

// An app asset decoded once per run ("app_icons/ocean.png"); null when
// missing.
QImage previewImage(const QString& key);

// The body face at that many pixels, in a family when given.
QFont cardFont(double px, QFont::Weight weight = QFont::Normal, const std::optional<QString>& family = std::nullopt);
QString elidedTo(const QString& text, const QFont& font, double width);

// The repository of the view's scope.
std::shared_ptr<state::TaskRepository> repositoryOf(QWidget* view);
// One change of the companion settings as stored when it runs, started and
// not awaited: quick successive changes never undo one another.
void storeCompanionSettings(QWidget* view, const char* what, std::function<void(models::CompanionSettings&)> change);

// Chips or buttons wrapping from y, 8 px apart, each handed to `hit` with
// its rect; the bottom of the row.
double chipRowAt(QPainter* p, const QList<PolicyChip>& chips, double width, double y, const theme::TavrixColors& c,
                 const ControlFonts& fonts, const std::function<void(const PolicyChip&, const QRectF&)>& hit);
double buttonRowAt(QPainter* p, const QList<Btn>& buttons, double width, double y, const theme::TavrixColors& c,
                   const ControlFonts& fonts, const std::function<void(const Btn&, const QRectF&)>& hit);

// A card's body: the parts `make` gives, made on the body, stacked 10 px apart.
QWidget* stackedCard(QWidget* parent, const QString& name, const std::function<QList<QWidget*>(QWidget* body)>& make);

// A heading row and a divider row as widgets of a card's column.
QWidget* labelRow(const QString& text, QWidget* parent);
QWidget* dividerRow(QWidget* parent);

} // namespace tavrin::widgets::settings
