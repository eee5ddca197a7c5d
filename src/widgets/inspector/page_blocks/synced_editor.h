#pragma once

// A synced block shows a block that lives elsewhere and edits it in place:
// only the source's id is stored, and edits go to the source's own page.
// The picker lists the blocks that may be sources, worked out on the pool
// at every keystroke.

#include "models/pages/synced_blocks.h"
#include "widgets/inspector/page_blocks/painted_editor.h"
#include "widgets/views/dialog_frame.h"
#include "widgets/views/view_job.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tavrin::widgets::page_blocks {

class BarButton;
class GhostButton;

// One line of the picker's list; its texts are made when it is drawn.
struct SyncedChoice {
    models::PageBlockHome home;
    const QString& id() const { return home.block.id; }
    models::PageBlockKind kind() const { return home.block.kind; }
    QString preview() const { return models::SyncedBlocks::preview(home.block); }
    QString where() const { return home.where(); }
};

// The picker's rows for the asking block and the query.
QList<SyncedChoice> syncedChoices(const models::SyncedBlockIndex& index, const QString& askingId,
                                  const QString& query);

// "Unsync": the source's content under the synced block's id and hidden
// flag; blocks inside it get fresh ids, sources inside following them.
models::PageBlock unsyncedCopy(const models::PageBlock& synced, const models::PageBlock& source,
                               const models::IdSource& nextId = models::randomIds());

// The painted list of choices; only the rows in view are drawn.
class SyncedChoiceList : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit SyncedChoiceList(QWidget* parent);
    void setChoices(QList<SyncedChoice>& choices, const theme::TavrixColors& colors);
    const QList<SyncedChoice>& choices() const { return m_choices; }
    std::function<void(const QString&)> onChoose;
    static constexpr int kRowHeight = 56;
    int rowAt(QPoint viewportPoint) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void updateBar();

    QList<SyncedChoice> m_choices;
    theme::TavrixColors m_colors;
};

class SyncedPicker : public views::DialogFrame {
    Q_OBJECT

public:
    SyncedPicker(QString askingId, QWidget* parent);
    ~SyncedPicker() override;

    QLineEdit* searchField() const { return m_search; }
    QPushButton* cancelButton() const { return m_cancel; }
    SyncedChoiceList* list() const { return m_list; }
    // The line shown when nothing is listed, or empty.
    QString emptyText() const;
    bool busy() const { return m_job.busy(); }
    // Closes with that block's id.
    void choose(const QString& id);
    // Filled when the dialog answers; shared so it outlives the dialog.
    std::shared_ptr<std::optional<QString>> answerHolder() const { return m_answer; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Input {
        models::SyncedBlockIndex index;
        QString askingId;
        QString query;
    };
    void query(const QString& text);

    QString m_askingId;
    QLineEdit* m_search;
    SyncedChoiceList* m_list;
    QPushButton* m_cancel;
    QString m_shownQuery;
    bool m_answered = false;
    std::shared_ptr<std::optional<QString>> m_answer = std::make_shared<std::optional<QString>>();
    views::ViewJob<Input, QList<SyncedChoice>> m_job;
    Subscription m_indexChanges;
};

class SyncedBlockEditor : public PaintedEditor {
    Q_OBJECT

public:
    SyncedBlockEditor(const models::PageBlock& block, BlockChanged onChanged, QWidget* parent = nullptr);
    void showBlock(const models::PageBlock& block, const std::optional<BlockTreeControls>& controls) override;

    enum class State { noSource, missing, found };
    State state() const { return m_state; }
    GhostButton* chooseButton() const { return m_choose; }
    BarButton* unsyncButton() const { return m_unsync; }
    QWidget* sourceEditor() const { return m_sourceEditor; }
    QString missingText() const;
    QString header() const;
    // The picker is open (tests answer it).
    SyncedPicker* picker() const { return m_picker; }

    Task<void> choose();
    void unsync();

protected:
    int arrange(int width, bool apply) const override;
    void restyle() override;
    void readMore(WidgetRef& ref) override;
    void paintEvent(QPaintEvent*) override;

private:
    models::SyncedBlockIndex m_index;
    std::optional<models::PageBlockHome> m_home;
    State m_state = State::noSource;
    GhostButton* m_choose = nullptr;
    BarButton* m_unsync;
    QPointer<QWidget> m_sourceEditor;
    QString m_sourceEditorFor; // the source id and kind it was made for
    QPointer<SyncedPicker> m_picker;
};

} // namespace tavrin::widgets::page_blocks
