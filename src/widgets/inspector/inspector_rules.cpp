/*
 * Works out what the inspector shows and allows from the task, page list and time passed in: locks
 * and banners, page navigation, icon limits and user-facing texts. The functions keep no state
 * between calls, so they can be called in any order. The page functions share one numbering: 1 is
 * the task's own page, and number n from 2 up is the list entry at index n - 2. Navigation order
 * and the outline both come from the same flattened tree, so they agree on sequence. The icon
 * functions all count characters through one helper.
 */
#include "widgets/inspector/inspector_rules.h"

#include "data/tables.h"
#include "exchange/file_names.h"
#include "models/tasks/block_lock.h"
#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tavrin::widgets::inspector {

namespace X = models::TaskBlockX;

namespace {
// The literals hold characters outside ASCII, such as the long dash, so they are decoded as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }
// Counted in user-perceived characters, not code units; clampIcon and iconEditFits must share it
// so they agree on the limit.
constexpr int kIconLimit = 3;
constexpr int kUndrawableNamed = 6;
} // namespace

// Any one of the three reasons is enough. The unlocked id reaches only the activity check, so
// unlocking a task lifts neither reading mode nor a hard lock.
bool isInspectorLocked(const data::TaskBlock& task, const DateTime& now, bool reading,
                       const std::optional<QString>& unlockedId)
{
    return reading || X::isHardLocked(task, now) || models::isActivityLocked(task, now, unlockedId);
}

bool showsSealed(const data::TaskBlock& task, const DateTime& now, bool unsealedInThisRun)
{
    // Tested first, so a task unsealed in this run stays open even when its times can't be read.
    if (unsealedInThisRun)
        return false;
    try {
        return X::isSealedAt(task, now);
    } catch (const FormatError&) {
        // Its completion time is unreadable: keep the seal.
        return task.sealCodeHash.has_value() && X::blockState(task) == models::BlockState::completed;
    }
}

BannerChoice lockedBanner(const data::TaskBlock& task, const DateTime& now, bool reading)
{
    // A closed task takes precedence over a completed one, and either overrides reading mode:
    // reading a closed task gives the closed banner with redo and no edit. Edit and redo are
    // therefore never offered together.
    const bool closed = X::isHardLocked(task, now);
    const bool completed = X::blockState(task) == models::BlockState::completed;
    BannerChoice out;
    out.offersEdit = reading && !closed && !completed;
    out.offersRedo = completed || closed;
    out.kind = out.offersEdit ? BannerKind::reading
        : closed                ? BannerKind::closed
        : completed             ? BannerKind::completed
                                : BannerKind::running;
    return out;
}

QString bannerMessage(BannerKind kind)
{
    switch (kind) {
    case BannerKind::reading: return s("Reading. Nothing here can be changed by accident.");
    case BannerKind::closed: return s("Closed — a day past its end with nothing done.");
    // Done, so not running: what it is, and how to change it all the same.
    case BannerKind::completed: return s("Completed. Tap Edit on the toolbar to make changes.");
    // Leaves the switch for the shared return below, so the function returns a text on every path.
    case BannerKind::running: break;
    }
    return s("Locked while this task runs. Tap Edit on the toolbar to make changes.");
}

QList<int> pageOrder(const QList<models::BlockPage>& pages)
{
    QList<int> order{1};
    for (const models::PageNode& node : models::flattenPageTree(pages))
        order.append(node.number);
    return order;
}

std::optional<int> neighbourPage(const QList<int>& order, int m, int step)
{
    // Steps by position in the order, not by adding to the page number, since the tree order need
    // not be ascending. With order 1, 2, 4, 3, a step of 1 from page 4 gives 3. There is no
    // wrapping at either end.
    const qsizetype i = order.indexOf(m);
    if (i < 0)
        return std::nullopt;
    const qsizetype j = i + step;
    if (j < 0 || j >= order.size())
        return std::nullopt;
    return order.at(j);
}

int shownPage(const QList<models::BlockPage>& pages, int requested, const std::optional<QString>& pageId)
{
    // The id wins because a page's number shifts when pages before it are added or removed. The
    // number is used only when there is no id or its page is gone, clamped to the range: with 3
    // pages, a request for 9 shows 4.
    if (pageId) {
        if (const auto number = pageNumberOf(pages, *pageId))
            return *number;
    }
    return std::clamp(requested, 1, int(pages.size()) + 1);
}

std::optional<QString> pageIdOf(const QList<models::BlockPage>& pages, int number)
{
    // An empty id stands for the task's own page, which is different from nullopt, meaning no such
    // page. pageNumberOf reads the empty id back as 1.
    if (number <= 1)
        return QString();
    if (number - 2 >= pages.size())
        return std::nullopt;
    return pages.at(number - 2).id;
}

std::optional<int> pageNumberOf(const QList<models::BlockPage>& pages, const QString& pageId)
{
    if (pageId.isEmpty())
        return 1;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages.at(i).id == pageId)
            return int(i) + 2;
    }
    return std::nullopt;
}

QList<OutlineEntry> outlineEntries(const QString& title, const QList<models::BlockPage>& pages, int m, bool locked)
{
    using K = OutlineEntry::Kind;
    QList<OutlineEntry> out;
    out.append({K::page, overviewTitle(title), 0, 1, m == 1, true});
    for (const models::PageNode& node : models::flattenPageTree(pages))
        out.append({K::page, node.page.headline(node.number), node.depth + 1, node.number, node.number == m, true});
    // The move entries need an unlocked inspector and a page that is in the list; the task's own
    // page can't be nested. A move without a target is still listed, with target 0 and its last
    // flag false.
    if (!locked && m >= 2 && m - 2 < pages.size()) {
        out.append({K::divider, {}, 0, 0, false, false});
        const auto in = models::pageIndentTarget(pages, m);
        const auto outTo = models::pageOutdentTarget(pages, m);
        out.append({K::indent, s("Nest under the page above"), 0, in.value_or(0), false, in.has_value()});
        out.append({K::outdent, s("Move out one level"), 0, outTo.value_or(0), false, outTo.has_value()});
    }
    return out;
}

QList<Crumb> breadcrumb(const QString& title, const QList<models::BlockPage>& pages, int m)
{
    // A number past the end is treated as the task's own page, which also keeps the lookup of m -
    // 2 below in range. The last crumb carries no number, as it is the page already shown.
    const bool taskPage = m <= 1 || m - 2 >= pages.size();
    QList<Crumb> out;
    out.append({overviewTitle(title), taskPage ? std::nullopt : std::optional<int>(1)});
    if (taskPage)
        return out;
    for (const models::PageNode& node : models::pageAncestors(pages, m))
        out.append({node.page.headline(node.number), node.number});
    out.append({pages.at(m - 2).headline(m), std::nullopt});
    return out;
}

QString deletePageText(int n)
{
    // n counts the page itself along with its branch, so 3 gives "2 pages nested" here while
    // deletePageYes says "Delete 3 pages".
    const int nested = n - 1;
    return s("It has ") + QString::number(nested) + s(" page") + (nested == 1 ? QString() : s("s"))
        + s(" nested under it, and they go too. One undo brings the whole branch back.");
}

QString deletePageYes(int n) { return s("Delete ") + QString::number(n) + s(" pages"); }

int pageAfterDelete(int m, int remaining)
{
    // Goes to the number before the deleted page. The highest number left is remaining + 1, so
    // deleting page 5 with 2 left gives 4, which is past 3, and falls back to page 1.
    const int next = m - 1;
    return next > remaining + 1 ? 1 : std::max(1, next);
}

namespace {

// A regional indicator (half of a flag) starting at i.
bool regionalIndicatorAt(QStringView text, qsizetype i)
{
    // Both halves of the surrogate pair must lie inside the text; this check also ends the run
    // loop in graphemeEnds at the end of the text.
    if (i + 1 >= text.size() || !text[i].isHighSurrogate() || !text[i + 1].isLowSurrogate())
        return false;
    const char32_t c = QChar::surrogateToUcs4(text[i], text[i + 1]);
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Where each user-perceived character ends. Qt's finder splits a flag that
// follows an emoji into its two letters, so inside a run of regional
// indicators the breaks are set anew: one after every pair.
QList<qsizetype> graphemeEnds(QStringView text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.append(at);
    for (qsizetype i = 0; i < text.size();) {
        if (!regionalIndicatorAt(text, i)) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (regionalIndicatorAt(text, i))
            i += 2;
        // Each indicator is two code units, a pair four.
        ends.removeIf([&](qsizetype end) { return end > start && end < i; });
        // Finds where the run's own end sits, so the new breaks go in before it and the list stays
        // sorted. For an emoji of two units and then a flag, ends 2, 4, 6 become 2, 6; two flags
        // alone give 4, 8.
        qsizetype at = std::lower_bound(ends.cbegin(), ends.cend(), i) - ends.cbegin();
        for (qsizetype end = start + 4; end < i; end += 4)
            ends.insert(at++, end);
    }
    return ends;
}

} // namespace

int graphemeCount(QStringView text) { return int(graphemeEnds(text).size()); }

QString clampIcon(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    const QList<qsizetype> ends = graphemeEnds(trimmed);
    // Cuts at the end of the third character, or of the last if there are fewer, so a flag or
    // joined emoji is never split. "abcd" has ends 1, 2, 3, 4 and is cut at 3, giving "abc".
    return ends.isEmpty() ? QString() : trimmed.left(ends.at(std::min<qsizetype>(ends.size(), kIconLimit) - 1)).toString();
}

int iconFontSize(QStringView icon)
{
    const int n = graphemeCount(icon);
    return n <= 1 ? 17 : n == 2 ? 14 : 12;
}

// Counts the text untrimmed, unlike clampIcon, so surrounding spaces use up the limit too.
bool iconEditFits(QStringView text) { return graphemeCount(text) <= kIconLimit; }

QString overviewTitle(const QString& title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? s("Overview") : trimmed;
}

QString pdfBaseName(const QString& title, const QString& fallback)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    const QString safe = exchange::fileSafe(trimmed);
    // A title can be non-empty and still have nothing left once made safe for a file name, hence
    // the second fallback.
    return safe.isEmpty() ? fallback : safe;
}

QString pdfSavedNotice(const QString& path, const QStringList& undrawable, bool fillable)
{
    QString out = s("Saved to ") + path;
    if (undrawable.isEmpty())
        return fillable ? out + s(" — send this file to have it filled in and signed") : out;
    // Names at most six characters and counts the rest: eight undrawable ones list six, then "and
    // 2 more".
    out += s(" — but the PDF font has no glyph for ") + undrawable.mid(0, kUndrawableNamed).join(u' ');
    if (undrawable.size() > kUndrawableNamed)
        out += s(" and ") + QString::number(undrawable.size() - kUndrawableNamed) + s(" more");
    out += fillable ? s(", so that text will be blank for whoever fills it in.")
                    : s(", so that text is blank in the file. Export as Markdown to keep it.");
    return out;
}

} // namespace tavrin::widgets::inspector
