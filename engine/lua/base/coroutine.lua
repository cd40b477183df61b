-- Coroutine helpers driven by the looper: wait seconds (scaled time), wait frames, wait
-- until an operation reports isDone. Each wait resumes on a later frame's update.
local native = require "base.native"

local create, resume, yield, running, status = coroutine.create, coroutine.resume,
    coroutine.yield, coroutine.running, coroutine.status
local traceback = debug.traceback

local pending = {}  -- waits in the order they were made
local byCo = setmetatable({}, { __mode = "k" })

local function run(co, ...)
    local ok, err = resume(co, ...)
    if not ok then native.error(traceback(co, tostring(err))) end
    return ok
end

local function wait(entry)
    local co = running()
    if not co then error("coroutine wait outside a coroutine", 3) end
    entry.co = co
    pending[#pending + 1] = entry
    byCo[co] = entry
    return yield()
end

function coroutine.start(f, ...)
    local co = create(f)
    run(co, ...)
    return co
end

function coroutine.wait(seconds)
    return wait({ seconds = tonumber(seconds) or 0 })
end

function coroutine.step(frames)
    return wait({ frames = math.max(1, tonumber(frames) or 1) })
end

local function done(op)
    local d = op.isDone
    if type(d) == "function" then d = d(op) end
    return d
end

function coroutine.www(op)
    if op == nil then error("coroutine.www needs an operation", 2) end
    return wait({ op = op })
end

function coroutine.waitUntil(pred)
    return wait({ pred = pred })
end

function coroutine.stop(co)
    local entry = byCo[co]
    if entry then
        entry.stopped = true
        byCo[co] = nil
    end
end

-- Called by the looper once per frame with the frame's scaled and real deltas.
local function step(dt, unscaledDt)
    local list = pending
    pending = {}
    for i = 1, #list do
        local e = list[i]
        if not e.stopped then
            local ready
            if e.seconds then
                e.seconds = e.seconds - dt
                ready = e.seconds <= 0
            elseif e.frames then
                e.frames = e.frames - 1
                ready = e.frames <= 0
            elseif e.op then
                ready = done(e.op)
            else
                ready = e.pred()
            end
            if ready then
                byCo[e.co] = nil
                if status(e.co) == "suspended" then run(e.co) end
            else
                pending[#pending + 1] = e
            end
        end
    end
end

return { step = step, count = function() return #pending end }
