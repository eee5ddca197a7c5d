#include "widgets/share/task_flex_sheet.h"

#include "state/settings/atmosphere_providers.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/snack_bar.h"
#include "widgets/hero/watermark_control.h"
#include "widgets/share/card_background_picker.h"
#include "widgets/share/card_signature.h"
#include "widgets/share/share_image.h"
#include "widgets/share/sheet_chrome.h"
#include "widgets/share/task_flex_card.h"
#include "widgets/theme/icon_font.h"
#include "widgets/theme/themed_surfaces.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kBaseNameChars = 100;
constexpr int kBaseNameBytes = 200;
constexpr double kCaptureRatio = 3;
constexpr int kSavedNoticeMs = 4000;

bool unsafeInFileName(char32_t c)
{
    switch (c) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
        return true;
    default:
        return c < 0x20 || (c >= 0x7F && c <= 0x9F);
    }
}

} // namespace

// ---- names and bytes ----

QString flexFileSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate() && unsafeInFileName(c.unicode()))
            out.append(QLatin1Char('-'));
        else
            out.append(c);
    }
    return out;
}

QString flexBaseName(const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return s("tavrin-flex");
    const QString safe = flexFileSafe(trimmed);
    // Cut by whole characters (a surrogate pair stays together).
    QString cut;
    int chars = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < safe.size() && chars < kBaseNameChars;) {
        const qsizetype width = safe.at(i).isHighSurrogate() && i + 1 < safe.size() ? 2 : 1;
        const QString one = safe.mid(i, width);
        const qsizetype size = one.toUtf8().size();
        if (bytes + size > kBaseNameBytes)
            break;
        cut += one;
        bytes += size;
        ++chars;
        i += width;
    }
    return cut;
}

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
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

QString FlexSaveButton::text() const { return m_saving ? s("Saving…") : s("Save image"); }

QSize FlexSaveButton::sizeHint() const { return {360, 44}; }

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
    const double total = icon + 8 + labelWidth;
    const double left = (width() - total) / 2;
    const QRectF iconBox(left, (height() - icon) / 2, icon, icon);
    if (m_saving) {
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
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

// ---- the sheet ----

TaskFlexSheet::TaskFlexSheet(data::TaskBlock task, QWidget* parent)
    : DialogFrame(parent, kRadius), m_task(std::move(task)),
      m_background(defaultCardBackground(container().read(state::ambientBackgroundProvider)))
{
    setObjectName(s("TaskFlexSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Modal by its barrier: the window beneath must still see the press
    // that closes the sheet.
    setModal(false);
    setWindowModality(Qt::NonModal);
    const auto& c = m_look.colors;

    auto* content = new QWidget;
    content->setObjectName(s("TaskFlexSheetContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(s("Share"), content);
    title->setTextFormat(Qt::PlainText);
    title->setFont(m_look.font(17, QFont::Bold));
    title->setStyleSheet(s("color: %1;").arg(theme::color(c.text).name()));
    header->addWidget(title);
    header->addStretch();
    header->addWidget(new SheetCloseButton(m_look, [this] { reject(); }, content));
    column->addLayout(header);
    column->addSpacing(14);

    m_picker = new CardBackgroundPicker(
        m_background, [this](CardBackground next) { setBackground(std::move(next)); }, content);
    column->addWidget(m_picker);
    m_markControl = new WatermarkControl(m_markShown, [this](bool shown) { setMarkShown(shown); }, content);
    column->addWidget(m_markControl, 0, Qt::AlignLeft);
    column->addSpacing(10);

    // The card area: the card centred, scrolling when the window is short.
    auto* area = makeSheetScrollArea(m_look, content);
    area->setObjectName(s("TaskFlexCardArea"));
    m_area = area;
    auto* stage = new QWidget;
    stage->setObjectName(s("TaskFlexStage"));
    auto* centring = new QHBoxLayout(stage);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget(stage);
    holder->setFixedSize(TaskFlexCard::kWidth, TaskFlexCard::kHeight);
    // The checkerboard lies under the capture area, never in it.
    m_checker = new TransparencyCheckerboard(holder);
    m_checker->setGeometry(holder->rect());
    m_scope = new CardMarkScope(m_markShown, holder);
    m_scope->setGeometry(holder->rect());
    m_card = new TaskFlexCard(m_task, m_background, c.accent, c.accentAlt, m_scope);
    m_card->setGeometry(m_scope->rect());
    m_checker->setVisible(isBackground<CardTransparentBackground>(m_background));
    centring->addWidget(holder, 0, Qt::AlignHCenter | Qt::AlignTop);
    area->setWidget(stage);
    column->addWidget(area, 1);
    column->addSpacing(16);

    m_save = new FlexSaveButton(
        m_look, [this] { fireAndLog(s("could not save the share image"), save()); }, content);
    column->addWidget(m_save);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ThemedPopupSurface(content, kRadius, this));
    place();
}

TaskFlexSheet::~TaskFlexSheet()
{
    if (m_barrier)
        delete m_barrier.data();
}

void TaskFlexSheet::place()
{
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const int width = TaskFlexCard::kWidth + 40 + 16; // the card, the margins, a scroll bar's room
    // The whole card when the window has room; the area scrolls otherwise.
    const int natural = sizeHint().height() - m_area->sizeHint().height() + TaskFlexCard::kHeight;
    const int limit = window ? int(window->height() * 0.9) : natural;
    resize(std::min(width, kMaxWidth), std::max(200, std::min(natural, limit)));
    if (window)
        move(window->mapToGlobal(window->rect().center()) - rect().center());
}

void TaskFlexSheet::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (window && !m_barrier)
        m_barrier = new SheetBarrier(window, this);
    place();
}

void TaskFlexSheet::done(int result)
{
    if (m_barrier)
        m_barrier->deleteLater();
    DialogFrame::done(result);
}

void TaskFlexSheet::paintEvent(QPaintEvent*)
{
    // The themed surface is the whole of the sheet's face.
}

void TaskFlexSheet::setBackground(CardBackground background)
{
    m_background = std::move(background);
    m_picker->setCurrent(m_background);
    m_card->setBackground(m_background);
    m_checker->setVisible(isBackground<CardTransparentBackground>(m_background));
}

void TaskFlexSheet::setMarkShown(bool shown)
{
    m_markShown = shown;
    m_markControl->setValue(shown);
    m_scope->setShown(shown);
}

bool TaskFlexSheet::isCheckered() const { return m_checker->isVisibleTo(m_checker->parentWidget()); }

void TaskFlexSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setSaving(saving);
}

Task<void> TaskFlexSheet::save()
{
    if (m_saving)
        co_return;
    QPointer<TaskFlexSheet> self(this);
    QPointer<QWidget> window = parentWidget() ? parentWidget()->window() : nullptr;
    const QString baseName = flexBaseName(m_task.title);
    setSaving(true);
    try {
        // Painted from values, off the UI thread: at three times its size the
        // card takes a good part of a second.
        const std::optional<QString> path = co_await saveShareImage(
            [content = m_card->content(), background = m_background, accent = m_card->accent(),
             teal = m_card->teal(), mark = m_markShown] {
                return TaskFlexCard::render(content, background, accent, teal, mark, kCaptureRatio);
            },
            baseName);
        if (self && path && window)
            showSnackBar(window, s("Saved to ") + *path, kSavedNoticeMs);
    } catch (...) {
        if (self)
            self->setSaving(false);
        throw;
    }
    if (self)
        self->setSaving(false);
}

Task<void> showTaskFlexSheet(QPointer<QWidget> context, data::TaskBlock task)
{
    if (!context)
        co_return;
    auto* sheet = new TaskFlexSheet(std::move(task), context->window());
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    co_await views::DialogAnswer(sheet);
}

} // namespace tavrin::widgets

