#pragma once

// The places of the inspector's section column and what a section is given.
// A section's editor registers a maker for its place; a place without one
// takes no room. Sections hold no copy of the task: they report changes
// through the page's writes, which go to the page where it stands when the
// write is made.

#include "data/tables.h"
#include "models/pages/page_layout.h"
#include "models/tasks/task_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::widgets::inspector {

enum class InspectorSection {
    properties, description, links, checklist, canvas, board, pageBlocks, taskStack, collection, subtasks,
    comments, voice, attachments, timeLog, recurrence, history,
};

// The writes of one shown page. Each is one repository call for the page
// of that id as numbered when the call is made; nothing once the page is
// gone. Set by the panel; calling one after the panel went does nothing.
struct PageWrites {
    // `basis`: the stored text the editor last took, none when it cannot say.
    std::function<void(QString text, std::optional<QString> basis)> description;
    std::function<void(QList<models::ChecklistItem> items)> checklist;
    std::function<void(QString name)> saveChecklistSnippet;
    std::function<void(data::ChecklistSnippet snippet)> insertChecklistSnippet;
    std::function<void(std::optional<QString> canvas)> canvas;
    std::function<void()> openCanvas;
    std::function<void(QList<models::PageBlock> blocks)> blocks;
    // A change of the page's blocks as stored when it runs.
    std::function<void(std::function<QList<models::PageBlock>(const QList<models::PageBlock>&)> change)> editBlocks;
    std::function<void(std::optional<QString> path)> voiceNote;
    std::function<void(QStringList paths)> attachments;
    std::function<void(DateTime start, DateTime end)> logTime;
    std::function<void(models::PageSection section)> hideSection;
    std::function<void(models::PageBlockKind kind)> placementRemoved;
};

struct SectionContext {
    data::TaskBlock task;
    int page = 1;
    QString pageId; // "" on the task page
    bool taskPage = true;
    models::PageLayout layout;
    QString pageText;
    QList<models::ChecklistItem> checklist;
    std::optional<QString> canvas;
    // "desc-" + id + "-" + page id and so on: a fresh editor per page.
    QString key;
    bool placed = false; // built where its placement block sits
    double contentScale = 1.0; // the inspector text scale, for text only
    std::shared_ptr<const PageWrites> writes;
    // The view a placement block of that kind shows on this page, parented
    // by the caller; null for none. The panel's, for the page block list.
    std::function<QWidget*(models::PageBlockKind kind)> placedSection;
};

// A section's widget; given a new context on every change of the panel.
class SectionView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void setContext(const SectionContext& context) = 0;
};

using SectionMaker = std::function<SectionView*(const SectionContext& context, QWidget* parent)>;
// Replaces the maker of a place (null removes it); the previous one.
SectionMaker setSectionMaker(InspectorSection section, SectionMaker maker);
const SectionMaker* sectionMaker(InspectorSection section);

// The places the column shows for a page, in order, with their keys.
struct SectionSlot {
    InspectorSection section;
    QString key;

    bool operator==(const SectionSlot&) const = default;
};
// `pageKey` is the page's id ("" on the task page) so editors follow the
// page, not its number.
QList<SectionSlot> sectionSlots(const data::TaskBlock& task, bool taskPage, const models::PageLayout& layout,
                                const QString& pageKey);

// The column: the sections of the slots stacked with small gaps, kept by
// key across changes, capped in width and centred. The voice note, the
// attachments and the time log stand side by side in rows that wrap, 8 px
// apart, the voice note at most 300 px wide and the others 280 px. A
// section whose height changes (it calls updateGeometry) moves the ones
// under it.
class SectionColumn : public QWidget {
    Q_OBJECT

public:
    explicit SectionColumn(QWidget* parent = nullptr);

    void setSlots(const QList<SectionSlot>& places, const SectionContext& base, std::optional<int> widthCap);
    QList<QString> keys() const;
    SectionView* view(const QString& key) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Entry {
        QString key;
        InspectorSection section;
        QPointer<SectionView> view;
    };
    // Each entry's place for a width; the utilities share wrapping rows.
    QList<QRect> layOut(int width) const;
    void place();
    int innerWidth(int width) const;

    QList<Entry> m_views;
    std::optional<int> m_cap;
};

} // namespace tavrin::widgets::inspector
