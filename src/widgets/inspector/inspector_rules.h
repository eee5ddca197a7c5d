#pragma once

// The inspector's plain rules, apart from its widgets: when a task is read
// only, what the lock banner says, the page order and its neighbours, the
// delete question, the header's two layouts, icon text and the notices of a
// saved PDF.

#include "models/pages/block_page.h"
#include "platform/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::widgets::inspector {

// ---- the lock rule ----

// Reading mode, a hard lock, or a task a tenth under way or completed that
// the tool bar has not unlocked.
bool isInspectorLocked(const data::TaskBlock& task, const DateTime& now, bool reading,
                       const std::optional<QString>& unlockedId);

// Sealed and not yet opened in this run. A sealed task whose history cannot
// be read stays sealed rather than showing what its seal keeps.
bool showsSealed(const data::TaskBlock& task, const DateTime& now, bool unsealedInThisRun);

enum class BannerKind { reading, closed, running, completed };

struct BannerChoice {
    BannerKind kind = BannerKind::running;
    bool offersEdit = false;   // reading mode of a task neither closed nor completed
    bool offersRedo = false;   // completed or closed

    bool operator==(const BannerChoice&) const = default;
};
BannerChoice lockedBanner(const data::TaskBlock& task, const DateTime& now, bool reading);
QString bannerMessage(BannerKind kind);

// ---- pages ----

// Page 1, then the additional pages in the tree's order.
QList<int> pageOrder(const QList<models::BlockPage>& pages);
// The page `step` places away from m in the order; none past either end or
// for a page not in it.
std::optional<int> neighbourPage(const QList<int>& order, int m, int step);
// The shown page: the page of that id where it stands now, else the number
// clamped to 1 .. pages + 1.
int shownPage(const QList<models::BlockPage>& pages, int requested, const std::optional<QString>& pageId);
// The id a page number stands for now: "" for the task page, none past the
// pages.
std::optional<QString> pageIdOf(const QList<models::BlockPage>& pages, int number);
// The number a page id has now: 1 for "", none once the page is gone.
std::optional<int> pageNumberOf(const QList<models::BlockPage>& pages, const QString& pageId);

// The outline menu: the task, every page in order, then (unlocked, on an
// additional page) the nesting moves with the page they would go under.
struct OutlineEntry {
    enum class Kind { page, divider, indent, outdent };
    Kind kind = Kind::page;
    QString label;
    int depth = 0;  // 0 for the task, page depth + 1 for pages
    int page = 1;   // the page shown, or the target of a move (1: top level)
    bool current = false;
    bool enabled = true;

    bool operator==(const OutlineEntry&) const = default;
};
QList<OutlineEntry> outlineEntries(const QString& title, const QList<models::BlockPage>& pages, int m, bool locked);

// The breadcrumb: the task, the ancestors, then the page shown.
struct Crumb {
    QString label;
    std::optional<int> goTo; // none for the current crumb

    bool operator==(const Crumb&) const = default;
};
QList<Crumb> breadcrumb(const QString& title, const QList<models::BlockPage>& pages, int m);

// The question before a branch of n pages goes (n > 1).
QString deletePageText(int n);
QString deletePageYes(int n);
// After page m was deleted, with `remaining` additional pages left.
int pageAfterDelete(int m, int remaining);

// ---- the header ----

inline constexpr double kHeaderRowWidth = 600;
inline bool headerIsColumn(double width) { return width < kHeaderRowWidth; }

// User-perceived characters.
int graphemeCount(QStringView text);
// Trimmed, then cut to its first three user-perceived characters.
QString clampIcon(QStringView text);
// 17 for one character (or none), 14 for two, 12 for more.
int iconFontSize(QStringView icon);
// Whether an edit of the icon field may stand: at most three characters.
bool iconEditFits(QStringView text);

// The breadcrumb's first crumb: the trimmed title, or "Overview".
QString overviewTitle(const QString& title);

// ---- saving as PDF ----

// The trimmed title made file-safe, or the fallback when it is blank.
QString pdfBaseName(const QString& title, const QString& fallback);
// "Saved to " and the path, and what the font could not draw.
QString pdfSavedNotice(const QString& path, const QStringList& undrawable, bool fillable);
inline int pdfNoticeMs(const QStringList& undrawable) { return undrawable.isEmpty() ? 4000 : 8000; }

} // namespace tavrin::widgets::inspector
