#pragma once

// The daily copy of the app's data in the documents folder, seven kept.

#include "platform/base/async.h"
#include "platform/time/date_time.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::exchange {

class AutoBackup {
public:
    static constexpr int kKept = 7;

    // Writes today's backup unless it exists, then prunes; never fails.
    static Task<void> runIfDue(DateTime now);
    static Task<void> runIfDue();
    // "Tavrin Backups" in the documents folder; nothing when there is none.
    static std::optional<QString> folder();
    // The modification time of the newest daily backup, or nothing.
    static std::optional<DateTime> lastBackup();

    // The run over explicit folders; throws on failure.
    static void runIn(const QString& source, const QString& backups, const DateTime& now);

    static QString _two(int number);
    // The ".zip" files of the folder, greatest path first.
    static QStringList _zips(const QString& backups);
};

} // namespace tavrin::exchange
