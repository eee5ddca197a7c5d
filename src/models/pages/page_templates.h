#pragma once

// The ready-made pages offered under "TEMPLATES" in the add-block bar.

#include "models/pages/page_block.h"

#include <QList>
#include <QString>

#include <functional>

namespace tavrin::models {

struct PageTemplate {
    QString name;
    QString description;
    // Calls nextId once per block, in page order.
    std::function<QList<PageBlock>(const IdSource& nextId)> build;
};

// "Weekly planner", "Project brief", "Meeting notes".
const QList<PageTemplate>& pageTemplates();

} // namespace tavrin::models
