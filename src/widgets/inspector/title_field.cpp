/*
 * Edits one task's title and saves it without a save button. Typing restarts a timer; the timer,
 * Enter, focus loss, a switch of task and destruction all end in flush(), which calls the save
 * callback only when the text differs from m_lastSaved. PlacedTitle wraps the field so that a page
 * layout can give it a fixed height or none.
 */
#include "widgets/inspector/title_field.h"

#include "theme/tavrix_colors.h"

#include <QFocusEvent>

#include <cmath>

namespace tavrin::widgets::inspector {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
}

TitleField::TitleField(Save save, QWidget* parent) : QLineEdit(parent), m_save(std::move(save))
{
    setObjectName(s("InspectorTitle"));
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
    // textEdited fires for typing but not for setText(), so a title set by setTask() schedules no
    // save.
    connect(this, &QLineEdit::textEdited, this, [this] { m_timer.start(); });
    connect(this, &QLineEdit::returnPressed, this, [this] { flush(); });
}

// This body runs before the QLineEdit base is destroyed, so flush() can still read text().
TitleField::~TitleField() { flush(); }

void TitleField::setTask(const QString& taskId, const QString& title, bool hasIcon, bool locked)
{
    if (taskId != m_taskId) {
        // flush() saves under m_taskId, so it has to run before the new id and text replace the
        // old ones.
        if (!m_taskId.isEmpty())
            flush();
        m_taskId = taskId;
        m_lastSaved = title;
        setText(title);
    } else if (title != m_lastSaved && !hasFocus() && !m_timer.isActive()) {
        m_lastSaved = title;
        setText(title);
    }
    setPlaceholderText(hasIcon ? s("Named by icon") : s("Untitled"));
    setReadOnly(locked);
    setEnabled(!locked);
}

void TitleField::setLook(quint32 ink, quint32 faint, double scale)
{
    QFont f(s("SpaceGrotesk"));
    // QFont takes no pixel size below 1. A scale of 1.25 gives 21.25, rounded to 21.
    f.setPixelSize(std::max(1, int(std::lround(17 * scale))));
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    setFont(f);
    const QString sheet = s("QLineEdit { background: transparent; border: none; padding: 0; color: %1; "
                            "selection-background-color: %2; } QLineEdit:disabled { color: %1; }")
                              .arg(theme::color(ink).name(QColor::HexArgb), theme::withOpacity(faint, 0.5).name(QColor::HexArgb));
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, theme::color(faint));
    setPalette(pal);
}

void TitleField::flush()
{
    m_timer.stop();
    if (m_taskId.isEmpty() || text() == m_lastSaved)
        return;
    // Set before the callback, so that a flush() reached from inside m_save finds nothing left to
    // save.
    m_lastSaved = text();
    if (m_save)
        m_save(m_taskId, m_lastSaved);
}

void TitleField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    flush();
}

PlacedTitle::PlacedTitle(TitleField::Save save, QWidget* parent)
    : QWidget(parent), m_field(new TitleField(std::move(save), this))
{
}

void PlacedTitle::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_field->setVisible(shown);
    // Makes the parent layout ask sizeHint() again, whose height has just changed.
    updateGeometry();
}

QSize PlacedTitle::sizeHint() const { return {200, m_shown ? kHeight : 0}; }

void PlacedTitle::resizeEvent(QResizeEvent*) { m_field->setGeometry(rect()); }

} // namespace tavrin::widgets::inspector
