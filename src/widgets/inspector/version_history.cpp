/*
 * Shows the kept versions of one page in a fixed-size dialog and restores the one picked. The
 * constructor starts load(), which turns each version into a row of ready-made strings; painting
 * and hit testing then share the same geometry helpers, so a button is clicked where it is drawn.
 * putBack() restores through the repository and closes the sheet on success. Both coroutines can
 * outlive the sheet, so they hold a QPointer to it and test that after each wait before touching
 * members.
 */
#include "widgets/inspector/version_history.h"

#include "models/time/formatting.h"
#include "state/repository/task_repository.h"
#include "widgets/common/snack_bar.h"
#include "widgets/inspector/inspector_fonts.h"
#include "widgets/theme/icon_font.h"
#include "widgets/views/view_cells.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QWheelEvent>

#include <algorithm>

namespace tavrin::widgets::inspector {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

constexpr int kWidth = 440, kHeight = 460;
constexpr double kPad = 18;
constexpr double kTitle = 28;
// A row is 10 above, an 18 high heading, a gap of 4, three preview lines of 18.2 and 10 below:
// 96.6 in all.
constexpr double kRow = 20 + 18 + 4 + 3 * 13 * 1.4;
constexpr int kPreviewLines = 4;
constexpr int kPreviewLineLength = 400;

} // namespace

// Counts the steps from white space into text, so runs of spaces and those at the ends add
// nothing: " a  b " gives 2.
int versionWordCount(const QString& text)
{
    int n = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++n;
        inWord = !space;
    }
    return n;
}

QString versionPreview(const QString& text)
{
    const QString trimmed = text.trimmed();
    QStringList lines;
    qsizetype from = 0;
    // Stops at the fourth line, so a long page is not split to its end. Blank lines inside the
    // text count towards the four. For "a\nb" the loop takes "a", then "b" up to the end, and
    // leaves with from at 4, past the size of 3. Empty text gives one empty line, hence "".
    while (lines.size() < kPreviewLines && from <= trimmed.size()) {
        qsizetype end = trimmed.indexOf(u'\n', from);
        if (end < 0)
            end = trimmed.size();
        lines.append(trimmed.mid(from, std::min<qsizetype>(end - from, kPreviewLineLength)));
        from = end + 1;
    }
    // A line separator is a line end that the text layout honours.
    return lines.join(QChar::LineSeparator);
}

VersionHistorySheet::VersionHistorySheet(QString taskId, int page, QWidget* parent)
    : views::DialogFrame(parent), m_taskId(std::move(taskId)), m_page(page)
{
    setObjectName(s("VersionHistorySheet"));
    setFixedSize(kWidth, kHeight);
    fireAndLog(s("reading earlier versions"), load());
}

QString VersionHistorySheet::title() const
{
    return m_page <= 1 ? s("Earlier versions") : s("Earlier versions \u00B7 page ") + QString::number(m_page);
}

QString VersionHistorySheet::emptyText() const
{
    if (!m_loaded || !m_rows.isEmpty())
        return {};
    return s("Nothing earlier yet.\n\nA version is kept whenever your writing settles, so there will be something "
             "here once this page has been rewritten.");
}

Task<void> VersionHistorySheet::load()
{
    // The sheet can be closed while the read is under way; from the wait on, members are reached
    // only through this pointer.
    QPointer<VersionHistorySheet> self(this);
    QList<data::ContentVersion> versions;
    try {
        if (auto repo = repository())
            versions = co_await repo->versionsFor(m_taskId, m_page);
    } catch (...) {
        // Unreadable versions show as none.
        versions.clear();
    }
    if (!self)
        co_return;
    self->m_rows.clear();
    for (const data::ContentVersion& v : versions) {
        Row row;
        row.version = v;
        row.when = models::formatDateTime(v.savedAt);
        const int n = versionWordCount(v.description);
        row.words = QString::number(n) + (n == 1 ? s(" word") : s(" words"));
        row.preview = versionPreview(v.description);
        // Read before the append, so only the first row of the list is marked. This relies on the
        // repository giving the newest first.
        row.newest = self->m_rows.isEmpty();
        self->m_rows.append(row);
    }
    // Set after a failed read too, so the sheet then shows the empty text instead of staying
    // blank.
    self->m_loaded = true;
    self->update();
}

Task<void> VersionHistorySheet::putBack(int row)
{
    if (row < 0 || row >= m_rows.size() || m_busy)
        co_return;
    QPointer<VersionHistorySheet> self(this);
    QPointer<QWidget> anchor = parentWidget();
    // A copy, because the row goes with the sheet while the restore may still be running.
    const data::ContentVersion version = m_rows[row].version;
    auto repo = repository();
    if (!repo)
        co_return;
    // Keeps a second click from starting another restore. It is set only after the repository
    // check, so that early return cannot leave it on.
    m_busy = true;
    try {
        co_await repo->restoreVersion(m_taskId, version);
    } catch (...) {
        // The sheet stays open, without a notice.
        if (self)
            self->m_busy = false;
        co_return;
    }
    if (!self)
        co_return;
    self->m_busy = false;
    // Closing may lead to the sheet's deletion, so the notice below hangs on the parent, held
    // separately in anchor.
    self->accept();
    if (anchor)
        showSnackBar(anchor, s("Put back \u2014 the version it replaced was kept too"), 4000);
}

QRectF VersionHistorySheet::closeRect() const { return QRectF(kWidth - kPad - 24, kPad + 2, 24, 24); }

QRectF VersionHistorySheet::listRect() const
{
    return QRectF(kPad, kPad + kTitle + 10, kWidth - 2 * kPad, kHeight - 2 * kPad - kTitle - 10);
}

// Rows repeat every 97.6, the extra 1 being the dividing line. The list starts at 56, so
// unscrolled row 2 has its top at 251.2.
double VersionHistorySheet::rowTop(int row) const { return listRect().top() - m_scroll + row * (kRow + 1); }

QRectF VersionHistorySheet::putBackRect(int row) const
{
    return QRectF(listRect().right() - 64, rowTop(row) + 8, 64, 22);
}

void VersionHistorySheet::wheelEvent(QWheelEvent* event)
{
    const double total = m_rows.size() * (kRow + 1);
    // The list is 386 high: five rows take 488 and scroll by at most 102, while three fit and do
    // not scroll.
    const double most = std::max(0.0, total - listRect().height());
    // A usual wheel notch is 120 units and so moves the list by 60; a positive delta goes back
    // towards the top.
    m_scroll = std::clamp(m_scroll - event->angleDelta().y() / 2.0, 0.0, most);
    update();
}

void VersionHistorySheet::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (closeRect().contains(at)) {
        reject();
        return;
    }
    // Rows scrolled out of the list still have button rectangles, which may lie under the heading;
    // this keeps them from taking clicks there.
    if (!listRect().contains(at))
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (putBackRect(i).contains(at)) {
            fireAndLog(s("putting a version back"), putBack(i));
            return;
        }
    }
}

void VersionHistorySheet::paintEvent(QPaintEvent* event)
{
    views::DialogFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = m_look.colors;
    paintGlyph(p, QRectF(kPad, kPad + 4, 20, 20), Glyph::history, theme::color(c.textMuted));
    views::drawLine(p, QRectF(kPad + 28, kPad, kWidth - 2 * kPad - 60, kTitle), title(), px(15, QFont::DemiBold),
                    theme::color(c.text));
    paintGlyph(p, closeRect().adjusted(3, 3, -3, -3), Glyph::close, theme::color(c.textMuted));

    const QRectF list = listRect();
    // While the read runs only the heading is drawn, so "Nothing earlier yet" does not flash up
    // before the rows.
    if (!m_loaded)
        return;
    if (m_rows.isEmpty()) {
        p.setPen(theme::color(c.textMuted));
        p.setFont(px(13));
        p.drawText(list.adjusted(20, 0, -20, 0), Qt::AlignCenter | Qt::TextWordWrap, emptyText());
        return;
    }
    // Rows partly scrolled out would otherwise paint over the heading and the bottom margin.
    p.setClipRect(list);
    for (int i = 0; i < m_rows.size(); ++i) {
        const double top = rowTop(i);
        if (top > list.bottom() || top + kRow < list.top())
            continue;
        const Row& row = m_rows[i];
        double x = list.left();
        const QFont when = px(12, QFont::DemiBold);
        views::drawLine(p, QRectF(x, top + 10, 160, 18), row.when, when, theme::color(c.text));
        // Each piece of the heading starts 8 after the measured end of the one before, so the font
        // used to measure must be the one drawn with.
        x += QFontMetricsF(when).horizontalAdvance(row.when) + 8;
        views::drawLine(p, QRectF(x, top + 10, 90, 18), row.words, px(11), theme::color(c.textMuted));
        x += QFontMetricsF(px(11)).horizontalAdvance(row.words) + 8;
        if (row.newest)
            views::drawLine(p, QRectF(x, top + 10, 90, 18), s("most recent"), px(11), theme::color(c.accentAlt));
        const QRectF button = putBackRect(i);
        p.setPen(theme::color(c.accent));
        p.setFont(px(12, QFont::DemiBold));
        p.drawText(button, Qt::AlignCenter, s("Put back"));
        views::drawLines(p, QRectF(list.left(), top + 10 + 18 + 4, list.width(), 3 * 13 * 1.4), row.preview, px(13),
                         theme::color(c.text), 3, 13 * 1.4);
        if (i + 1 < m_rows.size()) {
            p.setPen(QPen(theme::color(c.border), 1));
            p.drawLine(QPointF(list.left(), top + kRow + 0.5), QPointF(list.right(), top + kRow + 0.5));
        }
    }
}

Task<void> showVersionHistory(QWidget* context, QString taskId, int page)
{
    if (!context)
        co_return;
    // The context is used only here, before the first wait, so it may go while the sheet is open.
    // The sheet belongs to the window and deletes itself on closing.
    auto* sheet = new VersionHistorySheet(std::move(taskId), page, context->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    co_await views::DialogAnswer(sheet);
}

} // namespace tavrin::widgets::inspector
