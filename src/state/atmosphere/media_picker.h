#pragma once

// Adding media to the dashboard's queue: the files the user picks are
// copied into the attachment store and played, and the dashboard's media
// tile comes out of the dock and is selected, so its controls show.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"

#include <QPointer>
class QObject;

namespace tavrin::state {

// Asks for the files and opens them. `context` is the view that asked:
// once it is gone after the dialog, the rest is skipped. Without a context
// the container must outlive the dialog.
Task<void> pickMedia(ProviderContainer* container, QPointer<QObject> context);

// Installs pickMedia as the picker pickAndOpenMedia runs.
void installMediaPicker();

} // namespace tavrin::state
