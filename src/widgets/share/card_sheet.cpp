/*
 * Builds and drives the dialog that previews a share card and saves it as a picture. A subclass
 * fills the frame step by step and ends with finish(), which wraps the content and sizes the
 * dialog. The sheet holds the background, the mark switch and the saving state; a change in the
 * picker or the switch comes back through a callback to a setter, which stores the value and
 * passes it to the widgets that show it. A press on the save button starts the task given to
 * addSaveButton(), and saveImage() turns away a second save until the first has ended.
 */
#include "widgets/share/card_sheet.h"

#include "state/settings/atmosphere_providers.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/snack_bar.h"
#include "widgets/share/watermark_control.h"
#include "widgets/share/card_background_picker.h"
#include "widgets/share/card_signature.h"
#include "widgets/share/share_image.h"
#include "widgets/share/sheet_chrome.h"
#include "widgets/theme/icon_font.h"
#include "widgets/theme/themed_surfaces.h"

#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin::widgets {

namespace {

// Decodes as UTF-8, which the ellipsis in "Saving…" needs.
QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kSavedNoticeMs = 4000;

} // namespace

// ---- the save button ----

FlexSaveButton::FlexSaveButton(const views::Look& look, std::function<void()> onPress, QWidget* parent)
    : QWidget(parent), m_look(look), m_onPress(std::move(onPress))
{
    setObjectName(s("FlexSaveButton"));
    setAccessibleName(text());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(44);
    m_spin.setInterval(16);
    // At 8 degrees per 16 ms tick a full turn takes 45 ticks, about 0.72 s. The timer runs only
    // between setSaving(true) and setSaving(false).
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

QString FlexSaveButton::text() const { return m_saving ? s("Saving…") : s("Save image"); }

QSize FlexSaveButton::sizeHint() const { return {360, 44}; }

// Disabling the button makes Qt withhold mouse and key input while a save runs; the handlers test
// m_saving as well. The accessible name has to be set again because text() depends on m_saving.
void FlexSaveButton::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    setEnabled(!saving);
    setAccessibleName(text());
    if (saving)
        m_spin.start();
    else
        m_spin.stop();
    update();
}

void FlexSaveButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    QColor fill = theme::color(c.accent);
    if (m_saving)
        fill.setAlphaF(0.6f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(theme::withOpacity(c.background, 0.5), 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
    }
    const QColor ink = theme::color(c.background);
    const QFont font = m_look.font(14, QFont::Bold);
    const QString label = text();
    const double labelWidth = QFontMetricsF(font).horizontalAdvance(label);
    const double icon = m_saving ? 16 : 18;
    // Icon, gap and label are centred as one group: with a width of 360 and a label 80 wide, 18 +
    // 8 + 80 = 106 leaves the icon starting at 127.
    const double total = icon + 8 + labelWidth;
    const double left = (width() - total) / 2;
    const QRectF iconBox(left, (height() - icon) / 2, icon, icon);
    if (m_saving) {
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
        // turns the three-quarter ring clockwise. The box shrinks by 1 to keep the 2 px pen inside
        // it.
        p.drawArc(iconBox.adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
    } else {
        paintGlyph(p, iconBox, Glyph::share, ink);
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(iconBox.right() + 8, 0, labelWidth + 2, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
}

void FlexSaveButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_saving &&
        m_onPress) {
        // Calls a copy, so the callable outlives the button should the press destroy it; nothing
        // may touch a member after the call.
        const auto press = m_onPress;
        press();
    }
}

void FlexSaveButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !m_saving && m_onPress) {
        const auto press = m_onPress;
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the frame ----

CardSheet::CardSheet(QWidget* parent, const QString& name, const QString& title)
    : DialogFrame(parent, kRadius),
      m_background(defaultCardBackground(container().read(state::ambientBackgroundProvider)))
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    // Modal by its barrier: the window beneath must still see the press
    // that closes the sheet.
    setModal(false);
    setWindowModality(Qt::NonModal);
    const auto& c = m_look.colors;

    // Has no parent yet; finish() hands it to the themed surface.
    m_content = new QWidget;
    m_content->setObjectName(name + s("Content"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 16, 20, 20);
    m_column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(title, m_content);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(m_look.font(17, QFont::Bold));
    heading->setStyleSheet(s("color: %1;").arg(theme::color(c.text).name()));
    header->addWidget(heading);
    header->addStretch();
    header->addWidget(new SheetCloseButton(m_look, [this] { reject(); }, m_content));
    m_column->addLayout(header);
    m_column->addSpacing(14);
}

// The barrier is made on the parent's window, not on the sheet, so it has to be removed here if
// the sheet is destroyed without done(). The QPointer is null when the barrier has already gone.
CardSheet::~CardSheet()
{
    if (m_barrier)
        delete m_barrier.data();
}

void CardSheet::addStyleControls()
{
    m_picker = new CardBackgroundPicker(
        m_background, [this](CardBackground next) { setBackground(std::move(next)); }, m_content);
    m_column->addWidget(m_picker);
    m_markControl = new WatermarkControl(m_markShown, [this](bool shown) { setMarkShown(shown); }, m_content);
    m_column->addWidget(m_markControl, 0, Qt::AlignLeft);
    m_column->addSpacing(10);
}

// The checkerboard is created before the scope, and Qt stacks later siblings on top, so this order
// keeps it beneath the card. Both take the current background and mark values, whether or not
// these were changed before the call.
CardMarkScope* CardSheet::addCardBox(QWidget* parent, QSize size)
{
    auto* box = new QWidget(parent);
    box->setFixedSize(size);
    // The checkerboard lies under the capture area, never in it.
    m_checker = new TransparencyCheckerboard(box);
    m_checker->setGeometry(box->rect());
    m_checker->setVisible(isBackground<CardTransparentBackground>(m_background));
    m_scope = new CardMarkScope(m_markShown, box);
    m_scope->setGeometry(box->rect());
    return m_scope;
}

QScrollArea* CardSheet::addPreview(QWidget* stage, int natural)
{
    m_area = makeSheetScrollArea(m_look, m_content);
    m_area->setWidget(stage);
    m_previewHeight = natural;
    // The stretch of 1 lets the preview, not the controls, absorb the height when place() makes
    // the sheet shorter than its content.
    m_column->addWidget(m_area, 1);
    m_column->addSpacing(16);
    return m_area;
}

void CardSheet::addSaveButton(const QString& failure, std::function<Task<void>()> save)
{
    // The task is created anew on each press; fireAndLog() receives the failure text along with
    // it.
    m_save = new FlexSaveButton(
        m_look, [failure, save = std::move(save)] { fireAndLog(failure, save()); }, m_content);
    m_column->addWidget(m_save);
}

// Call it last: place() measures the size hint, which must already count every piece of the
// column.
void CardSheet::finish()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ThemedPopupSurface(m_content, kRadius, this));
    place();
}

// Sizes the sheet and centres it over the parent's window. A card 360 wide gives 416, and one 400
// wide stops at kMaxWidth. For the height, the scroll area's own hint is swapped for the full
// preview: a hint of 500 with 192 for the area and a preview of 450 gives 758, cut to 720 in a
// window 800 high. The floor of 200 wins over the 90 % limit in a very low window.
void CardSheet::place()
{
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    // The card, the margins, a scroll bar's room.
    const int width = std::min(kMaxWidth, int(m_scope ? m_scope->width() : 0) + 40 + 16);
    // The whole preview when the window has room; it scrolls otherwise.
    const int natural = sizeHint().height() - (m_area ? m_area->sizeHint().height() : 0) + m_previewHeight;
    const int limit = window ? int(window->height() * 0.9) : natural;
    resize(width, std::max(200, std::min(natural, limit)));
    if (window)
        move(window->mapToGlobal(window->rect().center()) - rect().center());
}

void CardSheet::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    // A repeated show keeps the barrier that is still alive.
    if (window && !m_barrier)
        m_barrier = new SheetBarrier(window, this);
    place();
}

// Accepting and rejecting both end here, so the barrier goes whichever way the sheet closes. Its
// deletion is deferred, which lets any event it is still handling finish first.
void CardSheet::done(int result)
{
    if (m_barrier)
        m_barrier->deleteLater();
    DialogFrame::done(result);
}

void CardSheet::paintEvent(QPaintEvent*)
{
    // The themed surface is the whole of the sheet's face.
}

// Needs addStyleControls() and addCardBox() to have run, since the picker and the checkerboard are
// used without a null test. The new value is stored before groundChanged(), so a subclass that
// reads background() there gets it.
void CardSheet::setBackground(CardBackground background)
{
    m_background = std::move(background);
    m_picker->setCurrent(m_background);
    m_checker->setVisible(isBackground<CardTransparentBackground>(m_background));
    groundChanged();
}

// Like setBackground(), valid only once the mark control and the card box exist.
void CardSheet::setMarkShown(bool shown)
{
    m_markShown = shown;
    m_markControl->setValue(shown);
    m_scope->setShown(shown);
}

// Asks relative to the parent, so the answer holds even while the sheet itself is not on screen.
bool CardSheet::isCheckered() const { return m_checker->isVisibleTo(m_checker->parentWidget()); }

void CardSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setSaving(saving);
}

// The arguments are taken by value so that they live in the coroutine across the wait.
Task<void> CardSheet::saveImage(std::function<QImage()> paint, QString baseName, QString dialogTitle)
{
    if (m_saving)
        co_return;
    // The sheet deletes itself on close, which can happen while the save is pending. After the
    // co_await it is reached only through this pointer.
    QPointer<CardSheet> self(this);
    QPointer<QWidget> window = parentWidget() ? parentWidget()->window() : nullptr;
    setSaving(true);
    try {
        const std::optional<QString> path =
            co_await saveShareImage(std::move(paint), std::move(baseName), std::move(dialogTitle));
        // No path means no notice, and neither does a sheet that closed in the meantime.
        if (self && path && window)
            showSnackBar(window, s("Saved to ") + *path, kSavedNoticeMs);
    } catch (...) {
        if (self)
            self->setSaving(false);
        // Passed on after the button is usable again, so that the caller can log it.
        throw;
    }
    if (self)
        self->setSaving(false);
}

} // namespace tavrin::widgets
