#pragma once

// The popovers of the selected task's toolbar controls: the seal with its
// delay chips, the weekday set with its day and preset chips, and the page
// layout; the chips and tick boxes as painters that run on a QImage.

#include "data/tables.h"
#include "models/pages/page_layout.h"
#include "platform/time/date_time.h"
#include "state/workspace/toolbar_channels.h"
#include "theme/tavrix_colors.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/theme/icon_font.h"

#include <QList>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tavrin::widgets {

class EmojiCodePad;

// Glyphs only these controls use.
inline constexpr Glyph kLayoutFilledGlyph = Glyph(0xe871);   // dashboard
inline constexpr Glyph kLayoutOutlinedGlyph = Glyph(0xe66b); // space_dashboard
inline constexpr Glyph kReviewOnGlyph = Glyph(0xeb7b);       // event_repeat
inline constexpr Glyph kReviewOffGlyph = Glyph(0xe426);      // timer_off

// ---- chips ----

// The weekday popover's chips (12 px, 9 × 6 padding, fill at 16 %) and the
// seal's delay chips (11 px, 8 × 4 padding, fill at 12 %, semi-bold).
enum class ChipStyle { recurrence, delay };

QSizeF chipSize(const QString& label, ChipStyle style);
void paintChip(QPainter& painter, const QRectF& rect, const QString& label, bool selected, ChipStyle style,
               const theme::TavrixColors& colors);

// A labelled painted button of these popovers: a release inside taps it.
class PopoverTapTarget : public QWidget {
    Q_OBJECT

public:
    PopoverTapTarget(QString label, std::function<void()> onTap, QWidget* parent);

    const QString& label() const { return m_label; }
    void setColors(const theme::TavrixColors& colors);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

    QString m_label;
    std::function<void()> m_onTap;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

class ChipButton : public PopoverTapTarget {
    Q_OBJECT

public:
    ChipButton(QString label, ChipStyle style, std::function<void()> onTap, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChipStyle m_style;
    bool m_selected = false;
};

// A text button of a popover's last row, in the accent or the danger colour.
class PopoverTextButton : public PopoverTapTarget {
    Q_OBJECT

public:
    PopoverTextButton(QString label, bool danger, std::function<void()> onTap, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_danger;
};

// ---- the seal ----

struct SealDelay {
    const char* label;
    int minutes;
};
inline constexpr SealDelay kSealDelays[] = {{"Now", 0}, {"5m", 5}, {"15m", 15}, {"1h", 60}};

// The sealed face's status line at `now`.
QString sealStatusText(const data::TaskBlock& task, const DateTime& now);

// Sets a seal with its delay, or, when the task has one as it is built,
// removes it with the code. Its repository calls are the app's own.
class SealPopover : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 280;
    static constexpr int kExpectedHeight = 380;

    explicit SealPopover(data::TaskBlock task, QWidget* parent = nullptr);

    bool sealedFace() const { return m_sealedFace; }
    int chosenDelay() const { return m_delay; }
    void chooseDelay(int minutes);
    // What the pad's action does with a code of three emoji or more.
    void submitCode(const QString& code);
    QString statusText() const;
    QString errorText() const { return m_error; }
    EmojiCodePad* pad() const { return m_pad; }
    QList<ChipButton*> delayChips() const { return m_chips; }

protected:
    void rebuild() override;

private:
    data::TaskBlock m_task;
    bool m_sealedFace;
    int m_delay = 0;
    QString m_error;
    QList<ChipButton*> m_chips;
    QLabel* m_status = nullptr;
    QLabel* m_errorLabel = nullptr;
    EmojiCodePad* m_pad = nullptr;
};

// ---- the weekday set ----

class WeekdaySetPopover : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 280;
    static constexpr int kExpectedHeight = 290;
    // The final set, possibly empty (which stops the repetition).
    using Commit = std::function<void(const QList<int>& days)>;

    WeekdaySetPopover(QList<int> start, bool hadRule, Commit commit, QWidget* parent = nullptr);

    const QList<int>& selected() const { return m_selected; }
    void toggle(int day);
    void preset(const QList<int>& days);
    // Hands the set on and closes the popover.
    void commit(const QList<int>& days);
    // The day chips "Mon" to "Sun", then the presets.
    QList<ChipButton*> chips() const { return m_chips; }
    ChipButton* chip(const QString& label) const;
    // Null when the task had no weekday rule.
    PopoverTextButton* stopButton() const { return m_stop; }
    PopoverTextButton* setButton() const { return m_set; }

protected:
    void rebuild() override;

private:
    void refresh();

    QList<int> m_selected;
    Commit m_commit;
    QList<ChipButton*> m_chips;
    PopoverTextButton* m_stop = nullptr;
    PopoverTextButton* m_set = nullptr;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

// ---- the page layout ----

// The sections offered, in order: all on a task's own page, four on its
// further pages.
QList<models::PageSection> offeredSections(bool isFirstPage);
QString sectionName(models::PageSection section);

// The tick box of a section row: ticked in the accent while shown, an
// empty box in muted ink while hidden.
void paintSectionTick(QPainter& painter, const QRectF& box, bool shown, const theme::TavrixColors& colors);

class PageLayoutPopover : public ConsumerWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 228;
    static constexpr int kExpectedHeight = 320;

    explicit PageLayoutPopover(state::PageLayoutController controller, QWidget* parent = nullptr);

    const models::PageLayout& layout() const { return m_layout; }
    // Makes it the working layout and stores it at once; the popover stays.
    void set(const models::PageLayout& layout);
    void toggle(models::PageSection section) { set(m_layout.toggle(section)); }
    // The rows' sections as offered, and the two actions' enabled flags.
    QList<models::PageSection> rows() const;
    bool onlyBlocksEnabled() const { return !m_layout.isFocused(); }
    bool showAllEnabled() const { return !m_layout.hidden.isEmpty(); }

protected:
    void rebuild() override;

private:
    void refill();

    state::PageLayoutController m_controller;
    models::PageLayout m_layout;
    QVBoxLayout* m_column;
    theme::TavrixColors m_colors = theme::TavrixColors::dark();
};

} // namespace tavrin::widgets
