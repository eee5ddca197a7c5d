#pragma once

// The inspector: one task opened, read and edited. From the top: the header
// with the page navigator, the lock banner while the task is locked, the
// row of its group's siblings, a divider, and the chosen page's section
// column (or, locked, its read-only view). A sealed task shows only the
// seal. Everything is painted; controls are hit rects. The panel keeps no
// copy of the task: every change is one repository call, and the row
// comes back through the task's row stream.

#include "data/tables.h"
#include "models/pages/block_page.h"
#include "state/workspace/toolbar_channels.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "platform/base/async.h"
#include "widgets/inspector/inspector_rules.h"
#include "widgets/inspector/inspector_sections.h"
#include "widgets/views/trash_dialog.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace tavrin {
class ProviderScope;
}

namespace tavrin::widgets {
class EmojiCodePad;
}

namespace tavrin::widgets::inspector {

class PlacedTitle;
class ReadingView;
class SectionColumn;
class TitleField;

// What the panel shows, worked out from its holders; a change of it is a
// new build, an equal one (a clock tick that moves nothing) is not.
struct PanelSnapshot {
    enum class Kind { empty, sealed, open };
    Kind kind = Kind::empty;
    std::optional<data::TaskBlock> task;
    bool locked = false;
    BannerChoice banner;
    int page = 1;
    QString pageId;
    bool pagesReadable = true;
    bool checklistReadable = true;
    QList<models::BlockPage> pages;
    models::PageLayout layout;
    QString pageText;
    QList<models::ChecklistItem> checklist;
    QList<data::TaskBlock> siblings;
    double contentScale = 1.0;
    std::optional<int> widthCap;
    theme::TavrixColors colors;

    bool operator==(const PanelSnapshot&) const = default;
};

class InspectorPanel : public ConsumerWidget {
    Q_OBJECT

public:
    InspectorPanel(QString taskId, QWidget* parent = nullptr);
    ~InspectorPanel() override;

    struct Hit {
        QString key;
        QRectF rect;
        QString tooltip;
        std::function<void()> onTap; // none: drawn disabled
    };

    const QString& taskId() const { return m_taskId; }
    const PanelSnapshot& snapshot() const { return m_snap; }
    int builds() const { return m_builds; }
    bool reading() const { return m_reading; }
    bool headerIsColumn() const { return m_column; }
    // The painted controls as laid out now, in panel coordinates.
    const QList<Hit>& hits() const { return m_hits; }
    const Hit* hit(const QString& key) const;
    // Runs a control's tap as a click would; false when it has none.
    bool tap(const QString& key);
    QString bannerText() const;
    // The header's field, or the one a title block places in the page.
    TitleField* titleField() const;
    QLineEdit* tagField() const { return m_tagField; }
    EmojiCodePad* codePad() const { return m_pad; }
    QString sealError() const { return m_sealError; }
    ReadingView* readingView() const { return m_readingView; }
    SectionColumn* sectionColumn() const { return m_columnView; }
    views::ConfirmDialog* deleteQuestion() const { return m_deleteQuestion; }

    void showPage(int page);
    void setReading(bool reading);

protected:
    void rebuild() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    PanelSnapshot takeSnapshot();
    void applySnapshot();
    void layOut();
    void layOutHeader(double& y);
    void layOutNavigator(const QRectF& box);
    void layOutBanner(double& y);
    void layOutSiblings(double& y);
    void layOutSealed();
    void place(QWidget* child, const QRectF& rect);
    void addHit(const QString& key, const QRectF& rect, QString tooltip, std::function<void()> onTap);
    void paintWith(std::function<void(QPainter&)> step) { m_paint.push_back(std::move(step)); }

    void publishLayoutControl();
    std::shared_ptr<const PageWrites> writesFor(const QString& pageId);
    // The view a placement block shows on the page of that id; null for
    // none (or once the page is no longer the shown one).
    QWidget* placedSection(models::PageBlockKind kind, const QString& pageId);
    void updatePlaced(const SectionContext& base);
    SectionContext sectionBase();
    std::function<void(const QString&, const QString&)> titleSaver();
    // The number the page of that id has in the row as it stands; none
    // once it is gone.
    std::optional<int> currentNumber(const QString& pageId);

    void startTagEditing();
    void commitTags();
    void openOutline();
    void openPdfMenu();
    Task<void> pickIcon();
    Task<void> addPage(std::optional<int> under);
    Task<void> deletePage();
    Task<void> redo();
    void unseal(const QString& code);

    QString m_taskId;
    int m_requestedPage = 1;
    std::optional<QString> m_requestedPageId;
    bool m_reading = false;
    state::ChannelOwner m_owner = state::makeChannelOwner();
    QPointer<ProviderScope> m_scope;

    PanelSnapshot m_snap;
    bool m_built = false;
    int m_builds = 0;
    bool m_column = false;
    QString m_reportedFault;
    QList<Hit> m_hits;
    std::vector<std::function<void(QPainter&)>> m_paint;
    QString m_pressed;

    TitleField* m_title = nullptr;
    QList<QPointer<PlacedTitle>> m_placedTitles;
    // The sections placement blocks show, by key; owned by their cards.
    QList<std::pair<QString, QPointer<SectionView>>> m_placed;
    QLineEdit* m_tagField = nullptr;
    EmojiCodePad* m_pad = nullptr;
    QString m_sealError;
    ReadingView* m_readingView = nullptr;
    QScrollArea* m_scroll = nullptr;
    SectionColumn* m_columnView = nullptr;
    QPointer<views::ConfirmDialog> m_deleteQuestion;
};

// Registers "InspectorPanel" and "MultiSelectToolbar" for the home screen.
void registerInspectorViews();

} // namespace tavrin::widgets::inspector
