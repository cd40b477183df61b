#pragma once
// LuaLooper: raises the scripts' per-frame events once it is given the state.
// Each Update it calls the base scripts' stepper with (deltaTime, unscaledDeltaTime), which
// resumes waiting coroutines and fires UpdateBeat; LateUpdate fires LateUpdateBeat and
// FixedUpdate fires FixedUpdateBeat(fixedDeltaTime). A script error in one listener is
// logged with its traceback and does not stop the other listeners.

#include "engine/core/Component.h"
#include "engine/lua/LuaHandles.h"

namespace lua {

class State;

class LuaLooper : public engine::Component {
public:
    const char* TypeName() const override { return "LuaLooper"; }
    // Starts raising events; the state must have been started (State::Start).
    void SetState(State* state);
    State* state() const { return state_; }

    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void Raise(const Function& f, const char* what, double a, double b, int nargs);
    State* state_ = nullptr;
    Function update_, late_, fixed_;
    Function coroutines_, beat_;  // Update's halves, called apart while the profiler records
};

}  // namespace lua
