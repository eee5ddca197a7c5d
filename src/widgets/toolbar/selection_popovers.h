#pragma once

// The popovers of the selection's toolbar controls: the priority menu and
// the theme colour popover that one task and many share, the routine name
// popover of a multi-selection, and the recipes list with its builder.

#include "data/tables.h"
#include "models/tasks/recipe_step.h"
#include "models/tasks/task_records.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tavrin::widgets {

class ChipButton;
class PopoverTextButton;

// The five priorities, 48 px rows with their glyph and label, opened at the
// anchor; a choice hands the priority on.
void openPriorityMenu(QWidget* anchor, std::function<void(models::TaskPriority)> onChoose);

// A title over the colour picker row; a picked colour is handed on and the
// popover closes. The transparent colour marks no swatch.
class ThemeColorPopover : public ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kExpectedHeight = 190;

    ThemeColorPopover(QString title, quint32 current, std::function<void(quint32)> onPicked, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    quint32 current() const { return m_current; }
    void pick(quint32 color);

protected:
    void rebuild() override {}

private:
    QString m_title;
    quint32 m_current;
    std::function<void(quint32)> m_onPicked;
};

// Names the routine that several tasks become; a name that trims to
// nothing keeps it open.
class RoutineNamePopover : public ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kExpectedHeight = 230;

    RoutineNamePopover(int count, std::function<void(const QString& name)> onName, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QString bodyText() const;
    // Hands the trimmed name on and closes, or does nothing for a blank one.
    void submit();

protected:
    void rebuild() override;
    void showEvent(QShowEvent* event) override;

private:
    int m_count;
    std::function<void(const QString&)> m_onName;
    QLineEdit* m_field;
    QLabel* m_body;
    PopoverTextButton* m_create;
};

// ---- recipes ----

// The steps of a recipe as its row lists them; unreadable text lists none.
QString recipeStepsLine(const QString& stepsJson);

class RecipeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kDeleteRadius = 14;

    RecipeRow(data::Recipe recipe, std::function<void()> onPick, std::function<void()> onDelete,
              const theme::TavrixColors& colors, QWidget* parent = nullptr);

    const data::Recipe& recipe() const { return m_recipe; }
    QString stepsLine() const { return m_steps; }
    // The name and the steps line as drawn at the row's width.
    QString shownName() const;
    QRectF deleteMark() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    data::Recipe m_recipe;
    QString m_steps;
    std::function<void()> m_onPick;
    std::function<void()> m_onDelete;
    theme::TavrixColors m_colors;
};

// The saved recipes, oldest first; a row picks its recipe and closes, its
// mark deletes it and stays, "New recipe" asks for the builder and closes.
class RecipesPopover : public ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kExpectedHeight = 320;
    static constexpr int kListMaxHeight = 220;

    RecipesPopover(std::function<void(const data::Recipe&)> onPick, std::function<void()> onNew,
                   QWidget* parent = nullptr);

    QList<RecipeRow*> rows() const { return m_rows; }
    bool showsEmptyText() const;
    void pick(const data::Recipe& recipe);
    void askNew();
    void remove(const QString& recipeId);

protected:
    void rebuild() override;

private:
    std::function<void(const data::Recipe&)> m_onPick;
    std::function<void()> m_onNew;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QVBoxLayout* m_list;
    QList<RecipeRow*> m_rows;
    QList<data::Recipe> m_shown;
    bool m_built = false;
};

// A tick box and its label; a tap anywhere on it toggles.
class StepCheckRow : public QWidget {
    Q_OBJECT
public:
    StepCheckRow(QString label, std::function<void(bool)> onToggle, QWidget* parent = nullptr);

    bool isTicked() const { return m_ticked; }
    void setTicked(bool ticked);
    const QString& label() const { return m_label; }
    void setColors(const theme::TavrixColors& colors);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    std::function<void(bool)> m_onToggle;
    bool m_ticked = false;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

// The tick box of a step row: filled in the accent when ticked, an empty
// box in muted ink when not.
void paintStepTick(QPainter& painter, const QRectF& box, bool ticked, const theme::TavrixColors& colors);

class RecipeBuilderPopover : public ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kExpectedHeight = 460;
    static constexpr int kStepsMaxHeight = 260;

    // The rows, in their fixed order.
    enum class Row { addTag, removeTag, setPriority, moveToTray, clearAttachments };

    explicit RecipeBuilderPopover(QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* addTagField() const { return m_addTag; }
    QLineEdit* removeTagField() const { return m_removeTag; }
    StepCheckRow* row(Row row) const { return m_rows[int(row)]; }
    QList<ChipButton*> priorityChips() const { return m_chips; }
    PopoverTextButton* saveButton() const { return m_save; }

    void toggle(Row row, bool ticked);
    void choosePriority(models::TaskPriority priority);
    // What the inputs describe, in the rows' order.
    QList<models::RecipeStep> steps() const;
    bool canSave() const;
    // Hands name and steps to the repository without waiting, then closes.
    void save();

protected:
    void rebuild() override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QLineEdit* m_name;
    QLineEdit* m_addTag;
    QLineEdit* m_removeTag;
    QList<StepCheckRow*> m_rows;
    QWidget* m_chipRow;
    QList<ChipButton*> m_chips;
    PopoverTextButton* m_save;
    bool m_ticked[5] = {false, false, false, false, false};
    models::TaskPriority m_priority = models::TaskPriority::none;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

} // namespace tavrin::widgets
