#pragma once

// The settings panel: shown in the top pane while the settings are open, a
// header with a close button over a scrolling column of titled cards and a
// footer with the tour and the shortcut sheet. The first five cards are
// slots that the views owning their subjects fill; the sixth is the local
// data card. Escape closes the panel unless a text field has the focus.

#include "widgets/common/consumer_widget.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QScrollArea;

namespace tavrin::widgets::settings {

class ControlColumn;
class SettingsSectionCard;

// The card slots above the local data card, in their order.
enum class SettingsCard { account, appearance, focusSound, notifications, integrations };

// "Account", "Appearance", "Focus & Sound", "Notifications", "Integrations (MCP & API)".
QString cardTitle(SettingsCard card);

// Makes the body of a card; the panel frames it under the card's title.
using CardBodyMaker = std::function<QWidget*(QWidget* parent)>;
// Replaces the body maker of a slot (null empties it); the previous one. An
// empty slot shows no card.
CardBodyMaker setSettingsCardBody(SettingsCard card, CardBodyMaker maker);

class SettingsPanel : public ConsumerWidget {
    Q_OBJECT

public:
    explicit SettingsPanel(QWidget* parent = nullptr);
    ~SettingsPanel() override;

    static constexpr int kMaxCardWidth = 560;
    static constexpr int kCardGap = 14;

    // The cards in order, the footer's column last.
    QList<SettingsSectionCard*> cards() const;
    ControlColumn* footer() const { return m_footer; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The header's close control, in panel coordinates.
    QRect closeRect() const;
    QRect headerRect() const;

    void close();

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool onKey(QObject* watched, const QKeyEvent& event);

    QWidget* m_surface = nullptr;
    QWidget* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    ControlColumn* m_footer = nullptr;
};

// Registers the panel's view and the openers of the calendar and notes
// imports.
void registerSettingsViews();

} // namespace tavrin::widgets::settings
