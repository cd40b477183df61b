-- The looper's entry points, kept here (not as globals) so that game scripts cannot
-- replace them by accident.
local timers = require "base.coroutine"

return {
    Update = function(dt, unscaledDt)
        timers.step(dt, unscaledDt)
        UpdateBeat(dt, unscaledDt)
    end,
    -- Update's two halves, for the frame profiler to time apart.
    Coroutines = function(dt, unscaledDt)
        timers.step(dt, unscaledDt)
    end,
    UpdateBeat = function(dt, unscaledDt)
        UpdateBeat(dt, unscaledDt)
    end,
    LateUpdate = function()
        LateUpdateBeat()
    end,
    FixedUpdate = function(fixedDt)
        FixedUpdateBeat(fixedDt)
    end,
}
