#pragma once

// Markers, occasions and the notification sweep.

#include "models/nudges.h"
#include "models/occasions.h"
#include "models/quiet_hours.h"
#include "models/recurrence.h"
#include "state/notification_service.h"
#include "state/task_repository.h"
