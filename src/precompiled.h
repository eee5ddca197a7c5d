#pragma once

// Outside headers nearly every source of the app library includes, compiled
// once per build instead of once per file. Only stable outside headers here:
// a project header in this list would rebuild everything on each change.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <QCoroTask>
#include <nlohmann/json.hpp>
