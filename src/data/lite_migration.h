#pragma once

// The one-time copy of the older edition's data into this edition's
// application-support folder, at the first start.

#include "platform/base/async.h"

#include <QString>

namespace tavrin::data {

// Finds this edition's application-support folder, derives the older
// edition's folder beside it and copies it over with moveLiteData. Never
// fails: an error becomes one debug line
// "Tavrin Pro: could not bring Lite data across: <error>".
Task<void> migrateFromLite();

// The older edition's folder name for a folder path: "Tavrin Pro" gives
// "Tavrin Lite"; any other last segment has "tavrinpro" replaced by
// "tavrinlite" (case-sensitive), and comes back unchanged without it.
QString liteFolderName(const QString& folderPath);

// Copies the older folder's tree into this edition's folder when the older one
// holds "tavrix.sqlite" and this one does not. Files already present are
// kept; links are skipped; the older folder is left as it was. The database
// comes last (its log just before it), each under a temporary name renamed
// into place, so a copy cut short is tried again at the next start. True when
// it copied, false when it declined; a failure throws.
Task<bool> moveLiteData(QString liteFolder, QString proFolder);

} // namespace tavrin::data
