#pragma once

// The coat dialog: the bunny in the colour being tried, a colour wheel and
// ten named swatches for its coat, and how rude and how chatty it may be.
// Every colour picked is previewed at once (the scene and the accents
// follow) and stored 350 ms after the last pick, or at once on closing;
// the edge and the chat level are stored on every tap. A press beside the
// dialog closes it like "done".

#include "models/companion/companion_settings.h"
#include "platform/base/async.h"
#include "platform/reactive/provider_scope.h"
#include "widgets/common/consumer_widget.h"
#include "widgets/common/hit_rect_input.h"
#include "widgets/views/dialog_frame.h"

#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>

class QLabel;
class QPushButton;

namespace tavrin::widgets {
class ColorWheel;
}

namespace tavrin::widgets::companion {

class CompanionView;

struct CoatSwatch {
    const char* name; // its tooltip
    quint32 colour;
};
extern const std::array<CoatSwatch, 10> kCoatSwatches;

// The lines under the choices.
QString edgeLine(models::CompanionEdge edge);
QString chatLine(qint64 level);

// The swatches in a centred, wrapping row: the one equal to the chosen
// colour ringed dark, a tap picks one, its name is its tooltip.
class CoatSwatchRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 22;
    static constexpr int kGap = 7;

    CoatSwatchRow(quint32 chosen, std::function<void(quint32)> onPick, QWidget* parent = nullptr);
    void setChosen(quint32 chosen);
    // Where swatch `index` sits at the current width.
    QRectF swatchRect(int index) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layOut();

    quint32 m_chosen;
    std::function<void(quint32)> m_onPick;
    HitRectInput m_hits;
};

// Equal cells 3 px apart; the current one filled dark with cream text.
class SegmentedChoice : public QWidget {
    Q_OBJECT

public:
    struct Option {
        int value;
        QString label;
    };

    SegmentedChoice(QList<Option> options, int current, std::function<void(int)> onPick, QWidget* parent = nullptr);
    void setCurrent(int value);
    int current() const { return m_current; }
    QRectF cellRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layOut();

    QList<Option> m_options;
    int m_current;
    std::function<void(int)> m_onPick;
    HitRectInput m_hits;
};

class BunnyCoatDialog : public views::DialogFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 310;
    static constexpr int kDebounceMs = 350;
    static constexpr quint32 kCream = 0xFFFFFCF5;
    static constexpr quint32 kInk = 0xFF2B2219;

    explicit BunnyCoatDialog(QWidget* parent);
    ~BunnyCoatDialog() override;

    // A colour picked on the wheel or a swatch.
    void pick(quint32 colour);
    quint32 chosen() const { return m_chosen; }

    CompanionView* bunny() const { return m_bunny; }
    ColorWheel* wheel() const { return m_wheel; }
    CoatSwatchRow* swatches() const { return m_swatches; }
    SegmentedChoice* edges() const { return m_edges; }
    SegmentedChoice* chats() const { return m_chats; }
    QLabel* edgeText() const { return m_edgeText; }
    QLabel* chatText() const { return m_chatText; }
    QPushButton* doneButton() const { return m_done; }

    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showStored(const models::CompanionSettings& settings);
    void commit();
    // The last pick stored, the barrier gone, the preview cleared a frame
    // later; once.
    void wrapUp();
    void place();

    WidgetRef m_ref;
    QPointer<ProviderScope> m_scope;
    quint32 m_chosen;
    QTimer m_debounce;
    bool m_closed = false;
    QPointer<QWidget> m_barrier;

    CompanionView* m_bunny = nullptr;
    ColorWheel* m_wheel = nullptr;
    CoatSwatchRow* m_swatches = nullptr;
    SegmentedChoice* m_edges = nullptr;
    SegmentedChoice* m_chats = nullptr;
    QLabel* m_edgeText = nullptr;
    QLabel* m_chatText = nullptr;
    QPushButton* m_done = nullptr;
};

// Opens the dialog over the context's window; ends when it closes.
Task<void> showBunnyCoatDialog(QPointer<QWidget> context);

} // namespace tavrin::widgets::companion
