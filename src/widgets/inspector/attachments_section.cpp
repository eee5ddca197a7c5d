/*
 * Lays out a task's files as painted rows with tap areas, and turns the taps into edits of the
 * stored list. pull() copies the paths from the task, and layOut() builds rows and hits from that
 * copy. addFiles() and removeAt() leave the copy alone and send an edit to the repository, so
 * m_paths changes with the next pull().
 */
#include "widgets/inspector/attachments_section.h"

#include "models/tasks/task_block_x.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/files/attachment_store.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/inspector/inspector_fonts.h"

#include <QPainter>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace tavrin::widgets::inspector {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr Glyph kImage = Glyph(0xe3f4);
constexpr Glyph kTableChart = Glyph(0xe265);
constexpr Glyph kFile = Glyph(0xe24d);
constexpr Glyph kAttach = Glyph(0xe226);
// In the inspector's utilities row.
constexpr double kMostWidth = 280;

} // namespace

Glyph attachmentGlyph(const QString& path)
{
    // Without a dot the whole path stands in for the extension, which mostly ends at the plain
    // file glyph. "notes.MD" gives "md" and the description glyph.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = (dot < 0 ? path : path.mid(dot + 1)).toLower();
    if (QStringList{s("png"), s("jpg"), s("jpeg"), s("gif"), s("webp")}.contains(ext))
        return kImage;
    if (ext == s("pdf"))
        return Glyph::pictureAsPdf;
    if (QStringList{s("xls"), s("xlsx"), s("csv")}.contains(ext))
        return kTableChart;
    if (QStringList{s("doc"), s("docx"), s("txt"), s("md")}.contains(ext))
        return Glyph::description;
    return kFile;
}

QString missingText(const QString& path)
{
    // Both separators split, so paths of either style work. A segment has to be exactly
    // "attachments", in lower case, for the file to count as a store copy.
    const QStringList segments = path.split(QRegularExpression(s("[/\\\\]")));
    return segments.contains(s("attachments")) ? s("Missing \u2014 this copy is gone")
                                               : s("Missing \u2014 the original has moved or been deleted");
}

AttachmentsSection::AttachmentsSection(const SectionContext& context, QWidget* parent) : PaintedSection(context, parent)
{
    setObjectName(s("AttachmentsSection"));
}

void AttachmentsSection::pull()
{
    m_paths = models::TaskBlockX::attachments(context().task);
}

Task<void> AttachmentsSection::addFiles()
{
    ProviderContainer* c = container();
    if (!c)
        co_return;
    // The copies and the write go on by the task's id even when the
    // section goes meanwhile: the user picked the files.
    const std::shared_ptr<state::TaskRepository> repo = c->read(state::taskRepositoryProvider);
    // Taken before the first co_await: the section may be gone after it, so nothing below touches
    // a member.
    const QString id = context().task.id;
    desktop::OpenRequest request;
    request.title = s("Add file");
    request.multiple = true;
    const QStringList picked = co_await desktop::FileDialogs::current()->open(request);
    QStringList kept;
    for (const QString& path : picked) {
        if (path.isEmpty())
            continue;
        kept.append(co_await AttachmentStore::keep(path, id));
    }
    if (kept.isEmpty() || !repo)
        co_return;
    co_await repo->editAttachments(id, [kept](const QStringList& stored) { return stored + kept; });
}

void AttachmentsSection::removeAt(qsizetype index)
{
    ProviderContainer* c = container();
    if (!c || index < 0 || index >= m_paths.size())
        return;
    const QString path = m_paths[index];
    fireAndLog(s("removing an attachment"),
               c->read(state::taskRepositoryProvider)->editAttachments(context().task.id, [index, path](QStringList stored) {
                   // With a, b, c shown, removing b sends index 1. If a has gone meanwhile, index
                   // 1 holds c, the paths differ and the list is returned as it was. Of two equal
                   // paths, the one at the index goes.
                   if (index < stored.size() && stored[index] == path)
                       stored.removeAt(index);
                   return stored;
               }));
}

double AttachmentsSection::layOut(double width)
{
    const theme::TavrixColors& c = colors();
    const double w = context().placed ? width : std::min(width, kMostWidth);
    QPointer<AttachmentsSection> self(this);
    const QFont nameFont = px(13);
    const QFont missingFont = px(11);
    double y = 0;
    for (qsizetype i = 0; i < m_paths.size(); ++i) {
        const QString path = m_paths[i];
        const bool there = AttachmentStore::exists(path);
        const double h = there ? 20 : 34;
        const QRectF line(0, y + 3, w, h);
        const QRectF remove(w - 22, line.top() + 2, 22, 16);
        // At width 280 the cross begins at 258, this area ends at 254 and the name runs from 24 to
        // 254. The two tap areas don't overlap, so a tap on the cross can't also open the file.
        const QRectF area(0, line.top(), remove.left() - 4, h);
        const QRectF glyph(0, line.top() + 2, 16, 16);
        const QString name = AttachmentStore::displayName(path);
        const QString missing = there ? QString() : missingText(path);
        paintWith([glyph, area, remove, name, missing, there, nameFont, missingFont, path, c](QPainter& p) {
            const QColor ink = theme::color(there ? c.text : c.danger);
            paintGlyphAt(p, glyph.center(), 15, attachmentGlyph(path), ink);
            const QRectF text(glyph.right() + 8, area.top(), std::max(0.0, area.right() - glyph.right() - 8), 20);
            p.setFont(nameFont);
            p.setPen(theme::color(c.text));
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, elided(name, nameFont, text.width()));
            if (!missing.isEmpty()) {
                p.setFont(missingFont);
                p.setPen(theme::color(c.danger));
                p.drawText(text.translated(0, 16), Qt::AlignLeft | Qt::AlignVCenter, elided(missing, missingFont, text.width()));
            }
            paintGlyphAt(p, remove.center(), 14, Glyph::close, theme::color(c.textMuted));
        }, line);
        std::function<void()> reveal;
        // A missing file keeps its tap area, but with an empty function, as there is nothing to
        // show.
        if (there)
            reveal = [path] { fireAndLog(s("showing an attachment"), revealFile(path)); };
        addHit(s("open:") + QString::number(i), area, QString(), std::move(reveal));
        // The index is the one from this layout. removeAt() checks it against m_paths again, in
        // case the list has become shorter since.
        addHit(s("remove:") + QString::number(i), remove, s("Remove"), [self, i] {
            if (self)
                self->removeAt(i);
        });
        // A present file takes 26 units, a missing one 40. One present file puts the button at 30
        // and makes the section 62 high; with no files it is 36.
        y = line.bottom() + 3;
    }
    y += 4;
    const QFont label = px(12);
    const QString text = s("Add file");
    // 14 for the glyph, 6 for the gap and 14 of padding at either end: a label 50 wide makes a
    // button of 98, with the text from 34 to 84.
    const QRectF button(0, y, 14 + 6 + textWidthOf(text, label) + 28, 32);
    const bool hover = pointerIn(button);
    paintWith([button, label, text, hover, c](QPainter& p) {
        p.setPen(QPen(theme::color(c.border), 1));
        p.setBrush(hover ? theme::withOpacity(c.text, 0.06) : QColor(Qt::transparent));
        // The half-unit inset keeps the one-unit outline inside the button's rectangle.
        p.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        paintGlyphAt(p, QPointF(button.left() + 14 + 7, button.center().y()), 14, kAttach, theme::color(c.textMuted));
        p.setFont(label);
        p.setPen(theme::color(c.text));
        p.drawText(button.adjusted(14 + 14 + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    });
    addHit(s("add"), button, QString(), [self] {
        if (self)
            fireAndLog(s("adding files"), self->addFiles());
    });
    return button.bottom();
}

} // namespace tavrin::widgets::inspector
