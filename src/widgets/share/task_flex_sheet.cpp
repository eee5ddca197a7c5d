/*
 * Builds the sheet around one TaskFlexCard and makes a file name from the task's title. The
 * CardSheet base supplies the controls, preview and save button; a change of ground comes back
 * through groundChanged and goes on to the card. Saving copies the card's present values into a
 * closure and renders a new picture from them, so the widget itself is not captured.
 */
#include "widgets/share/task_flex_sheet.h"

#include "widgets/share/card_signature.h"
#include "widgets/share/task_flex_card.h"

#include <QHBoxLayout>
#include <QScrollArea>

#include <cmath>

namespace tavrin::widgets {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kBaseNameChars = 100;
constexpr int kBaseNameBytes = 200;
constexpr double kCaptureRatio = 3;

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
        // The control characters: those below space, then DEL and the range up to 0x9F.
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
        // Half of a surrogate pair is no character by itself, so it passes through unchanged.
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
    // Made safe before the cut, so the bytes counted below are those of the final name.
    const QString safe = flexFileSafe(trimmed);
    // Cut by whole characters (a surrogate pair stays together).
    QString cut;
    int chars = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < safe.size() && chars < kBaseNameChars;) {
        const qsizetype width = safe.at(i).isHighSurrogate() && i + 1 < safe.size() ? 2 : 1;
        const QString one = safe.mid(i, width);
        const qsizetype size = one.toUtf8().size();
        // Stops before the character that would pass the limit, whichever limit comes first. With
        // three-byte characters, 66 make 198 bytes and the next would make 201, so the name ends
        // at 66; plain ASCII ends at 100.
        if (bytes + size > kBaseNameBytes)
            break;
        cut += one;
        bytes += size;
        ++chars;
        i += width;
    }
    return cut;
}

// ---- the sheet ----

TaskFlexSheet::TaskFlexSheet(data::TaskBlock task, QWidget* parent)
    : CardSheet(parent, s("TaskFlexSheet"), s("Share")), m_task(std::move(task))
{
    const auto& c = m_look.colors;
    addStyleControls();
    // The card area: the card centred, scrolling when the window is short.
    auto* stage = new QWidget;
    stage->setObjectName(s("TaskFlexStage"));
    auto* centring = new QHBoxLayout(stage);
    centring->setContentsMargins(0, 0, 0, 0);
    CardMarkScope* scope = addCardBox(stage, QSize(TaskFlexCard::kWidth, TaskFlexCard::kHeight));
    // The card is a child of the mark scope, where its paintEvent looks up whether the signature
    // shows.
    m_card = new TaskFlexCard(m_task, background(), c.accent, c.accentAlt, scope);
    m_card->setGeometry(scope->rect());
    centring->addWidget(scope->parentWidget(), 0, Qt::AlignHCenter | Qt::AlignTop);
    addPreview(stage, TaskFlexCard::kHeight)->setObjectName(s("TaskFlexCardArea"));
    addSaveButton(s("could not save the share image"), [this] { return save(); });
    finish();
}

// Uses m_card unchecked, so the ground may change only after the constructor has made the card.
void TaskFlexSheet::groundChanged() { m_card->setBackground(background()); }

Task<void> TaskFlexSheet::save()
{
    // Painted from values, off the UI thread: at three times its size the
    // card takes a good part of a second.
    return saveImage(
        [content = m_card->content(), background = background(), accent = m_card->accent(), teal = m_card->teal(),
         mark = markShown()] {
            return TaskFlexCard::render(content, background, accent, teal, mark, kCaptureRatio);
        },
        flexBaseName(m_task.title), s("Save as image"));
}

Task<void> showTaskFlexSheet(QPointer<QWidget> context, data::TaskBlock task)
{
    // The QPointer is null if the context widget has been destroyed; the task then completes
    // without a sheet.
    if (!context)
        co_return;
    auto* sheet = new TaskFlexSheet(std::move(task), context->window());
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    co_await views::DialogAnswer(sheet);
}

} // namespace tavrin::widgets

