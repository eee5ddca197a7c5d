/*
 * Shows a task's comments as painted rows, each of which can open an edit field in place, with a
 * field for a new comment below them. pull() reads the list from the context and drops the state
 * of comments that are gone; layOut() then measures the rows, records what to paint, registers the
 * click areas and places the open fields. Edit state and measured heights are both keyed by
 * comment id, so they survive a new list. Adding, saving and deleting leave m_comments alone: they
 * only start a repository call, and the list changes at a later pull().
 */
#include "widgets/inspector/comments_section.h"

#include "models/tasks/task_block_x.h"
#include "models/time/formatting.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/inspector/inspector_fonts.h"

#include <QPainter>
#include <QSet>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace tavrin::widgets::inspector {

using models::TaskComment;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Inset of the time and the body from the frame's sides; the body width therefore loses it twice.
constexpr double kPadX = 10;
// Height of the line that holds the time and the two controls; the body starts right under it.
constexpr double kTopLine = 24;

QString fieldStyle(const theme::TavrixColors& c)
{
    return s("QPlainTextEdit { background: transparent; border: none; color: %1; font-size: 13px; }")
        .arg(theme::color(c.text).name());
}

// The height of wrapped text at that width.
double textHeight(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double h = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        h += line.height();
    }
    layout.endLayout();
    // An empty text still counts as one line, so a row never collapses to its time line.
    return std::max(h, QFontMetricsF(font).height());
}

} // namespace

QString commentTimeText(const TaskComment& comment)
{
    return comment.edited ? models::formatDateTime(*comment.edited) + s("  (edited)") : models::formatDateTime(comment.at);
}

CommentsSection::CommentsSection(const SectionContext& context, QWidget* parent) : PaintedSection(context, parent)
{
    setObjectName(s("CommentsSection"));
    m_add = new SubmitTextEdit(this);
    m_add->setObjectName(s("CommentAdd"));
    m_add->setPlaceholderText(s("Add a comment"));
    m_add->setLineRange(1, 4);
    m_add->onSubmit = [this] { add(); };
    // The height layOut() returns depends on what this field wants, so typing that adds or removes
    // a line has to lay the whole section out again.
    connect(m_add, &QPlainTextEdit::textChanged, this, [this] { relayout(); });
}

double CommentsSection::bodyHeight(const TaskComment& comment, const QFont& font, double width)
{
    // The lookup inserts a blank entry for a new id; its height of 0 fails the test below, so it
    // is measured at once. The font is not compared itself: layOut() derives it from the content
    // scale, and the scale stands for it in the key. A caller with a font that varies in some
    // other way would get stale heights.
    Measured& m = m_heights[comment.id];
    const double scale = context().contentScale;
    if (m.text != comment.text || m.width != width || m.scale != scale || m.height <= 0)
        m = {comment.text, width, scale, textHeight(comment.text, font, width)};
    return m.height;
}

// Only the frame and the stored comments count, so a change to another field of the task causes no
// redraw here.
bool CommentsSection::redrawsFor(const SectionContext& previous) const
{
    return !sameFrame(previous) || previous.task.commentsJson != context().task.commentsJson;
}

void CommentsSection::pull()
{
    // The panel's row: it watches the row stream already.
    m_comments = models::TaskBlockX::comments(context().task);
    // A deleted comment's row goes with its state.
    QSet<QString> ids;
    for (const TaskComment& comment : m_comments)
        ids.insert(comment.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        // The pointer is null for a row whose field was never made, and deleting null does
        // nothing. The field has to go before the entry, which holds the only pointer to it here.
        delete it->field.data();
        it = m_rows.erase(it);
    }
    m_heights.removeIf([&](const auto& entry) { return !ids.contains(entry.key()); });
}

SubmitTextEdit* CommentsSection::editField(const QString& commentId) const
{
    // A const lookup, so that asking about a comment adds no row state for it.
    const auto it = m_rows.constFind(commentId);
    return it != m_rows.constEnd() && it->editing ? it->field.data() : nullptr;
}

bool CommentsSection::editing(const QString& commentId) const
{
    const auto it = m_rows.constFind(commentId);
    return it != m_rows.constEnd() && it->editing;
}

void CommentsSection::repoCall(const char* what,
                               std::function<Task<std::optional<data::TaskBlock>>(state::TaskRepository&)> call)
{
    // The call is invoked before this returns, which is why callers may capture their locals by
    // reference. Without a container nothing is started.
    if (ProviderContainer* box = container())
        fireAndLog(s(what), call(*box->read(state::taskRepositoryProvider)));
}

void CommentsSection::add()
{
    const QString text = m_add->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    const QString id = context().task.id;
    repoCall("adding a comment", [&](state::TaskRepository& r) { return r.addComment(id, text); });
    m_add->clear();
}

void CommentsSection::toggleEditing(const QString& commentId)
{
    // One control both opens and closes the edit: a second tap goes to save().
    RowState& row = m_rows[commentId];
    if (row.editing) {
        save(commentId);
        return;
    }
    const auto comment = std::find_if(m_comments.begin(), m_comments.end(),
                                      [&](const TaskComment& c) { return c.id == commentId; });
    if (comment == m_comments.end())
        return;
    // The field is kept after the edit closes and only hidden, so the callbacks are wired once per
    // comment.
    if (!row.field) {
        auto* field = new SubmitTextEdit(this);
        field->setObjectName(s("CommentEdit"));
        field->setLineRange(1, 0);
        field->setPlainText(comment->text);
        QPointer<CommentsSection> self(this);
        field->onSubmit = [self, commentId] {
            if (self)
                self->save(commentId);
        };
        // Leaving the field saves it. The check on editing() matters because save() hides the
        // field, which can take the focus away and lead back here.
        field->onFocusOut = [self, commentId] {
            if (self && self->editing(commentId))
                self->save(commentId);
        };
        connect(field, &QPlainTextEdit::textChanged, this, [this] { relayout(); });
        row.field = field;
    }
    // Set before the layout pass, since layOut() gives a field its geometry only while its row is
    // marked as editing; the field is shown once it has its place.
    row.editing = true;
    relayout();
    row.field->show();
    row.field->setFocus();
}

void CommentsSection::save(const QString& commentId)
{
    RowState& row = m_rows[commentId];
    if (!row.editing || !row.field)
        return;
    const QString text = row.field->toPlainText().trimmed();
    // Cleared before the field is hidden, so a focus loss caused by hiding finds the edit closed
    // and does not save twice.
    row.editing = false;
    row.field->hide();
    relayout();
    // An emptied field closes without a write: the comment keeps its old text and is not deleted.
    if (text.isEmpty())
        return;
    const auto comment = std::find_if(m_comments.begin(), m_comments.end(),
                                      [&](const TaskComment& c) { return c.id == commentId; });
    // Nothing is written for a comment deleted meanwhile, nor for a text that differs only in
    // outer white space.
    if (comment == m_comments.end() || comment->text.trimmed() == text)
        return;
    const QString id = context().task.id;
    repoCall("editing a comment", [&](state::TaskRepository& r) { return r.editComment(id, commentId, text); });
}

double CommentsSection::layOut(double w)
{
    const theme::TavrixColors& c = colors();
    const double scale = context().contentScale;
    QPointer<CommentsSection> self(this);
    double y = 0;
    y += layOutHeader(w, s("COMMENTS"), m_comments.isEmpty() ? QString() : QString::number(m_comments.size()),
                      s("Hide comments"), models::PageSection::comments);
    const QFont body = px(13 * scale);
    const QFont timeFont = px(11 * scale);
    // The floor keeps a usable line width when the section is very narrow.
    const double bodyW = std::max(10.0, w - 2 * kPadX);
    for (const TaskComment& comment : m_comments) {
        const QString id = comment.id;
        const auto state = m_rows.constFind(id);
        SubmitTextEdit* field = state != m_rows.constEnd() && state->editing ? state->field.data() : nullptr;
        const double bodyH = field ? field->wantedHeight() : bodyHeight(comment, body, bodyW);
        // A body 16 high gives a frame of 24 + 16 + 10 = 50, and the next row starts 56 further
        // down, after the gap of 6.
        const QRectF frame(0, y, w, kTopLine + bodyH + 10);
        const QString when = commentTimeText(comment);
        // The controls sit side by side at the right: at a width of 300 delete spans 272 to 296
        // and edit 248 to 272. The time text below stops at 240, clear of both.
        const QRectF del(w - 28, y + 2, 24, 22);
        const QRectF edit(del.left() - 24, y + 2, 24, 22);
        const QRectF text(kPadX, y + kTopLine, bodyW, bodyH);
        // Everything is captured by value, so the painting does not lean on this pass's locals.
        // For a row being edited the text is passed empty, as the field shows it instead.
        paintWith([frame, when, timeFont, body, text, del, edit, shown = field ? QString() : comment.text, c](QPainter& p) {
            p.setPen(QPen(theme::color(c.border), 1));
            p.setBrush(theme::withOpacity(c.surfaceRaised, 0.55));
            p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p.setFont(timeFont);
            p.setPen(theme::color(c.textFaint));
            p.drawText(QRectF(frame.left() + kPadX, frame.top(), frame.width() - 70, kTopLine),
                       Qt::AlignLeft | Qt::AlignVCenter, when);
            paintGlyphAt(p, edit.center(), 13, Glyph::edit, theme::color(c.textFaint));
            paintGlyphAt(p, del.center(), 13, Glyph::close, theme::color(c.textFaint));
            if (!shown.isEmpty()) {
                p.setFont(body);
                p.setPen(theme::color(c.text));
                p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, shown);
            }
        }, frame);
        if (field) {
            field->setStyleSheet(fieldStyle(c));
            field->setGeometry(text.adjusted(-4, -4, 4, 4).toAlignedRect());
        }
        addHit(s("edit:") + id, edit, s("Edit"), [self, id] {
            if (self)
                self->toggleEditing(id);
        });
        // Taken now, so the delete goes to the task this row was laid out for, even if the context
        // has changed by the click.
        const QString taskId = context().task.id;
        addHit(s("delete:") + id, del, s("Delete"), [self, taskId, id] {
            if (self)
                self->repoCall("deleting a comment",
                               [&](state::TaskRepository& r) { return r.deleteComment(taskId, id); });
        });
        y += frame.height() + 6;
    }
    // Add row.
    const double addH = m_add->wantedHeight();
    const QRectF addRow(0, y, w, addH + 8);
    paintWith([addRow, c](QPainter& p) {
        paintGlyphAt(p, QPointF(addRow.left() + 10, addRow.top() + 15), 16, section_glyph::addComment,
                     theme::color(c.textFaint));
    });
    m_add->setStyleSheet(fieldStyle(c));
    m_add->setGeometry(QRectF(26, y + 2, w - 26, addH + 4).toAlignedRect());
    m_add->show();
    return y + addH + 8;
}

} // namespace tavrin::widgets::inspector
