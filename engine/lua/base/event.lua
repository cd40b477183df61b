-- Events with ordered listeners. Listeners may be added or removed while the event fires:
-- a removed one is skipped at once, an added one first runs on the next firing. An error
-- in one listener is logged with its traceback and the others still run.
local native = require "base.native"

local xpcall, traceback, setmetatable, type = xpcall, debug.traceback, setmetatable, type

local Event = {}
Event.__index = Event

function Event.New(name)
    return setmetatable({ name = name or "event", list = {}, depth = 0, dirty = false }, Event)
end

local function find(list, fn, obj)
    for i = 1, #list do
        local l = list[i]
        if not l.removed and l.fn == fn and l.obj == obj then return i end
    end
end

function Event:Add(fn, obj)
    if type(fn) ~= "function" then error(self.name .. ": listener must be a function", 2) end
    if find(self.list, fn, obj) then return end
    self.list[#self.list + 1] = { fn = fn, obj = obj }
end

function Event:Remove(fn, obj)
    local i = find(self.list, fn, obj)
    if not i then return false end
    self.list[i].removed = true
    self.dirty = true
    if self.depth == 0 then self:Compact() end
    return true
end

Event.AddListener = Event.Add
Event.RemoveListener = Event.Remove

function Event:Clear()
    for i = 1, #self.list do self.list[i].removed = true end
    self.dirty = true
    if self.depth == 0 then self:Compact() end
end

function Event:Count()
    local n = 0
    for i = 1, #self.list do
        if not self.list[i].removed then n = n + 1 end
    end
    return n
end

function Event:Compact()
    local kept = {}
    for i = 1, #self.list do
        local l = self.list[i]
        if not l.removed then kept[#kept + 1] = l end
    end
    self.list = kept
    self.dirty = false
end

function Event:Fire(...)
    local list = self.list
    local n = #list
    self.depth = self.depth + 1
    for i = 1, n do
        local l = list[i]
        if not l.removed then
            local ok, err
            if l.obj ~= nil then
                ok, err = xpcall(l.fn, traceback, l.obj, ...)
            else
                ok, err = xpcall(l.fn, traceback, ...)
            end
            if not ok then native.error(self.name .. ": " .. tostring(err)) end
        end
    end
    self.depth = self.depth - 1
    if self.depth == 0 and self.dirty then self:Compact() end
end

Event.__call = Event.Fire

UpdateBeat = Event.New("UpdateBeat")
LateUpdateBeat = Event.New("LateUpdateBeat")
FixedUpdateBeat = Event.New("FixedUpdateBeat")

return Event
