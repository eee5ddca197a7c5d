#pragma once

// "Recap": a day, a week or a month as a shareable poster. The user picks
// the period, the finished tasks to feature, the template, the ground and
// the mark, and saves the card as a 1080 x 1920 PNG. Nothing of it is kept
// between openings; every change of period or picks asks the repository
// again.

#include "platform/base/async.h"
#include "widgets/common/hit_rect_input.h"
#include "widgets/recap/recap_card.h"
#include "widgets/share/card_sheet.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

namespace tavrin::widgets {

// How the sheet gets its figures; the repository's buildRecap unless a
// test puts its own.
using RecapBuilder = std::function<Task<Recap>(RecapPeriod, std::optional<QStringList>)>;

// The three period chips.
class RecapPeriodSwitcher : public QWidget {
    Q_OBJECT
public:
    RecapPeriodSwitcher(const views::Look& look, std::function<void(RecapPeriod)> onTap, QWidget* parent);

    void setCurrent(RecapPeriod period);
    RecapPeriod current() const { return m_current; }
    QRectF chipRect(RecapPeriod period) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layOut();

    views::Look m_look;
    std::function<void(RecapPeriod)> m_onTap;
    RecapPeriod m_current = RecapPeriod::week;
    HitRectInput m_hits{{.buttons = Qt::LeftButton}};
};

// The template's name between two arrows, with a dot per template.
class RecapTemplateSwitcher : public QWidget {
    Q_OBJECT
public:
    RecapTemplateSwitcher(const views::Look& look, std::function<void(int step)> onStep, QWidget* parent);

    void setCurrent(RecapTemplate layout);
    QString name() const;
    QRectF arrowRect(bool forward) const;
    QSize sizeHint() const override;

    static QString nameOf(RecapTemplate layout);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layOut();

    views::Look m_look;
    std::function<void(int)> m_onStep;
    RecapTemplate m_current = RecapTemplate::poster;
    HitRectInput m_hits{{.buttons = Qt::LeftButton}};
};

// "Flexing 2 of 4", or "Choose what to flex" when the card shows no task.
class RecapHighlightButton : public QWidget {
    Q_OBJECT
public:
    RecapHighlightButton(const views::Look& look, std::function<void()> onTap, QWidget* parent);

    void setCount(qsizetype highlights);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    views::Look m_look;
    std::function<void()> m_onTap;
    qsizetype m_count = 0;
};

// The preview's stand-in while no recap is at hand: a box 300 px tall with
// a turning ring.
class RecapSpinnerBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 300;
    explicit RecapSpinnerBox(const views::Look& look, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    views::Look m_look;
    QTimer m_spin;
    int m_angle = 0;
};

class HighlightPickerList;

// "Choose what to flex": up to four of the period's finished tasks, kept in
// the order they were ticked.
class HighlightPickerDialog : public views::DialogFrame {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxPicks = 4;
    static constexpr int kMaxWidth = 380;

    HighlightPickerDialog(QList<data::TaskBlock> candidates, QStringList initial, QWidget* parent);

    // The ticked ids in ticking order: what "Done" answers.
    const QStringList& selection() const { return m_selection; }
    // The rows top to bottom: the ticked ones first, each group longest
    // recorded time first.
    QStringList rowOrder() const;
    bool isRowEnabled(const QString& id) const;
    // A tap on a row or its checkbox; an inert row ignores it.
    void toggle(const QString& id);
    QRectF rowRect(const QString& id) const;
    const QList<data::TaskBlock>& candidates() const { return m_candidates; }

private:
    QList<data::TaskBlock> m_candidates; // longest recorded time first
    QStringList m_selection;
    HighlightPickerList* m_list = nullptr;
};

class RecapSheet : public CardSheet {
    Q_OBJECT
public:
    explicit RecapSheet(QWidget* parent, RecapBuilder builder = {});

    RecapPeriod period() const { return m_period; }
    RecapTemplate cardTemplate() const { return m_template; }
    const std::optional<QStringList>& chosenHighlights() const { return m_chosen; }
    // The recap on show; none before the first answer and after a failure.
    const std::optional<Recap>& shownRecap() const { return m_recap; }
    // How many recaps were asked for since the sheet opened.
    quint64 requests() const { return m_asked; }
    // Whether the newest request is still out.
    bool isLoading() const { return m_taken < m_asked; }

    void setPeriod(RecapPeriod period);
    void setTemplate(RecapTemplate layout);
    void stepTemplate(int step);

    // Opens the picker over the shown recap; a "Done" makes its list the
    // picks and asks again, a dismissal changes nothing.
    Task<void> pickHighlight();
    // Renders, encodes and offers the card through the save dialog; nothing
    // before a recap is shown or while a save runs.
    Task<void> save();

    RecapCard* card() const { return m_card; }
    RecapPeriodSwitcher* periodSwitcher() const { return m_periods; }
    RecapTemplateSwitcher* templateSwitcher() const { return m_templates; }
    RecapHighlightButton* highlightButton() const { return m_highlight; }
    QWidget* spinner() const { return m_spinner; }
    HighlightPickerDialog* openPicker() const { return m_openPicker; }
    // Whether the preview shows the card (else the spinner box).
    bool showsCard() const;

protected:
    void groundChanged() override;
    void done(int result) override;

private:
    void reload();
    Task<void> load(quint64 generation, RecapPeriod period, std::optional<QStringList> chosen);
    void showAnswer(std::optional<Recap> recap);

    RecapBuilder m_builder;
    RecapPeriod m_period = RecapPeriod::week;
    RecapTemplate m_template = RecapTemplate::poster;
    std::optional<QStringList> m_chosen;
    std::optional<Recap> m_recap;
    quint64 m_asked = 0;
    quint64 m_taken = 0;

    RecapPeriodSwitcher* m_periods = nullptr;
    RecapTemplateSwitcher* m_templates = nullptr;
    RecapSpinnerBox* m_spinner = nullptr;
    QWidget* m_content = nullptr; // the highlight button over the card
    RecapHighlightButton* m_highlight = nullptr;
    RecapCard* m_card = nullptr;
    QPointer<HighlightPickerDialog> m_openPicker;
};

// Opens the recap over the context's window; completes when it closes.
Task<void> showRecap(QPointer<QWidget> context);

// Makes the recap the opener of its sheet (the palette's row, the
// toolbar's button with no task selected).
void registerRecapSheet();
void unregisterRecapSheet();

} // namespace tavrin::widgets
