#pragma once

// The sound a task makes when it is completed. The store only calls done();
// the sound-effect player implements it. The default does nothing, so a store
// without a player (tests, tools) needs no stand-in.

namespace tavrin::state {

class CompletionSound {
public:
    virtual ~CompletionSound() = default;
    // One more task is done: raise the done counter and play the done sound.
    virtual void done() {}
};

} // namespace tavrin::state
