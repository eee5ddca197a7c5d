#pragma once

// The editor of a new smart view: a name and the choices of a filter rule,
// saved with the current layout unless that is turned off.

#include "models/tasks/collection_filters.h"
#include "platform/base/async.h"
#include "state/workspace/task_streams.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/views/dialog_frame.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tavrin::widgets::views {

// A wrapping row of selectable chips.
class ChipGroup : public QWidget {
    Q_OBJECT

public:
    ChipGroup(const Look& look, QWidget* parent);

    void setChips(QList<GroupingChip> chips);
    const QList<GroupingChip>& chips() const { return m_chips; }
    std::function<void(int index)> onTap;
    QRectF chipRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QRectF> layoutFor(double width) const;

    const Look& m_look;
    QList<GroupingChip> m_chips;
};

// A tappable row with a check box and a text of up to two lines.
class CheckRow : public QWidget {
    Q_OBJECT

public:
    CheckRow(const Look& look, QWidget* parent);

    void set(const QString& text, bool checked);
    bool checked() const { return m_checked; }
    QString text() const { return m_text; }
    std::function<void()> onTap;
    QSize sizeHint() const override { return {360, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const Look& m_look;
    QString m_text;
    bool m_checked = false;
};

class SmartViewDialog : public DialogFrame {
    Q_OBJECT

public:
    explicit SmartViewDialog(QWidget* parent);

    enum class Section { state, priority, when, lane, tagged };

    // The rule of the current choices.
    models::FilterRule _rule() const;
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* matchingField() const { return m_matching; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Null when the section is not shown.
    ChipGroup* chips(Section section) const;
    bool hasSection(Section section) const;
    CheckRow* trayRow() const { return m_tray; }
    CheckRow* layoutRow() const { return m_layout; }
    QString summary() const;
    // The names of the chips of a section, as shown.
    QStringList chipLabels(Section section) const;
    // Taps the chip of that label in a section; false when there is none.
    bool tapChip(Section section, const QString& label);

    void _save();

private:
    Task<void> save(QString name, models::FilterRule rule, std::optional<models::ViewLens> lens);
    void refresh();
    void updateSave();

    WidgetRef m_ref;
    QLineEdit* m_name;
    QLineEdit* m_matching;
    ChipGroup* m_states;
    ChipGroup* m_priorities;
    ChipGroup* m_when;
    QLabel* m_laneLabel;
    ChipGroup* m_lanes;
    QLabel* m_tagLabel;
    ChipGroup* m_tags;
    CheckRow* m_tray;
    QLabel* m_summary;
    CheckRow* m_layout;
    QPushButton* m_cancel;
    QPushButton* m_save;

    QList<models::BlockState> m_chosenStates;
    QList<models::TaskPriority> m_chosenPriorities;
    std::optional<QString> m_lane;
    std::optional<int> m_within;
    bool m_includeTray = false;
    QStringList m_chosenTags;
    bool m_keepLayout = true;
    bool m_saving = false;
    state::TrackList m_laneList;
    QStringList m_tagList;
};

} // namespace tavrin::widgets::views
