#pragma once

// The "Notifications" card: the reminder switch, what it does, and a button
// that sends a test notice.

#include "widgets/settings/clock_settings_rows.h"

namespace tavrin::widgets::settings {

class NotificationsToggle : public ClockRows {
    Q_OBJECT

public:
    explicit NotificationsToggle(QWidget* parent = nullptr);
    // As shown: on while the settings row loads or is missing.
    bool on() const { return m_on; }

protected:
    void rebuild() override;
    double layOut(double width, QPainter* paint) override;

private:
    bool m_on = true;
};

void registerNotificationsCard();

} // namespace tavrin::widgets::settings
