#pragma once

// The "Local Data" card: the exports, the imports, the local archive and the
// reset, the daily-backup line, the two housekeeping choices and a button
// per imported calendar to forget it again.

#include "platform/time/date_time.h"
#include "widgets/settings/settings_controls.h"

#include <optional>

namespace tavrin::widgets::settings {

// The options of the two choice rows, in display order.
struct RetentionOption {
    const char* label;
    int days;
};
inline constexpr RetentionOption kRetentionOptions[] = {
    {"Forever", 0}, {"After 3 months", 90}, {"After a year", 365}, {"After 3 years", 1095}};

class LocalDataCard : public ControlColumn {
    Q_OBJECT

public:
    explicit LocalDataCard(QWidget* parent = nullptr);

    // The daily-backup line's values once loaded: the folder (none without
    // a documents folder) and the newest backup's time.
    struct BackupState {
        std::optional<QString> folder;
        std::optional<DateTime> last;
    };
    const std::optional<BackupState>& backupState() const { return m_backup; }

protected:
    void rebuild() override;

private:
    void loadBackupState();
    void fill();

    std::optional<BackupState> m_backup;
    int m_backupLoads = 0;
    int m_retentionDays = 0;
    QString m_policy;
    QList<QString> m_sources;
    bool m_signedIn = false;
};

} // namespace tavrin::widgets::settings
