#pragma once

// Markers, occasions and the notification sweep.

#include "models/companion/nudges.h"
#include "models/time/occasions.h"
#include "models/time/quiet_hours.h"
#include "models/time/recurrence.h"
#include "state/repository/task_repository.h"
#include "state/workspace/notification_service.h"
