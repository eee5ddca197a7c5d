#pragma once

// Markers, occasions and the notification sweep.

#include "models/companion/nudges.h"
#include "models/time/occasions.h"
#include "models/time/quiet_hours.h"
#include "models/time/recurrence.h"
#include "state/notification_service.h"
#include "state/task_repository.h"
