-- Conformance of the script surface: every listed class and member under its exact name and
-- kind, constructors where listed and only there, read-only variables refusing writes, the
-- binder's error texts, 64-bit values and byte arrays round-tripped, and callbacks of every
-- listed shape called back on the main loop. Runs against a mirroring gameserver (net_run.sh).
local Surface = require "Surface"
local port = require "NetTestPort"

local test = require("TestCheck").new("conformance")
local check = test.check
local notes = {}

local function lookup(path)
    local t = _G
    for part in string.gmatch(path, "[^%.]+") do
        if type(t) ~= "table" then return nil end
        t = rawget(t, part)
    end
    return t
end

local function words(s)
    local out = {}
    for w in string.gmatch(s or "", "%S+") do
        local name, access = string.match(w, "^([^=]+)=?(.*)$")
        out[#out + 1] = {name, access}
    end
    return out
end

-- A write of the value just read: rw variables take it, r ones refuse naming themselves.
local function writeBack(target, name, access, label)
    local ok, err = pcall(function() target[name] = target[name] end)
    err = tostring(err)
    if access == "rw" then
        check(ok or err:find("invalid value for variable", 1, true), label .. " should be writable: " .. err)
    else
        check(not ok and err:find("is read-only", 1, true), label .. " should refuse writes, got " .. (ok and "success" or err))
    end
end

local function checkClass(row)
    local name = row[1]
    local cls = lookup(name)
    if type(cls) ~= "table" then
        check(false, "class " .. name .. " is missing")
        return
    end
    local hasNew = type(rawget(cls, "New")) == "function"
    check(hasNew == (row.new == true), name .. (row.new and " lacks New" or " has a New it should not"))
    for _, w in ipairs(words(row.fn)) do
        check(type(rawget(cls, w[1])) == "function", name .. "." .. w[1] .. " is not a function")
    end
    for _, w in ipairs(words(row.const)) do
        local v = rawget(cls, w[1])
        check(v ~= nil and type(v) ~= "function", name .. "." .. w[1] .. " is not a constant")
    end
    for _, w in ipairs(words(row.svar)) do
        local label = name .. "." .. w[1]
        check(rawget(cls, w[1]) == nil, label .. " is a plain table field, not a variable")
        local ok, err = pcall(function() return cls[w[1]] end)
        check(ok, label .. " cannot be read: " .. tostring(err))
        -- A write that reaches no setter lands in the class table (scripts may extend classes).
        local old, probe = cls[w[1]], {}
        pcall(function() cls[w[1]] = probe end)
        if rawget(cls, w[1]) == probe then
            rawset(cls, w[1], nil)
            check(false, label .. " is missing")
        else
            writeBack(cls, w[1], w[2], label)
        end
        pcall(function() cls[w[1]] = old end)
    end
    if row.var then
        local ok, obj = pcall(row.get)
        if not ok or obj == nil then
            check(false, name .. ": no object to check its variables on: " .. tostring(obj))
            return
        end
        for _, w in ipairs(words(row.var)) do
            local label = name .. ":" .. w[1]
            local rok, err = pcall(function() return obj[w[1]] end)
            check(rok, label .. " cannot be read: " .. tostring(err))
            local wok, werr = pcall(function() obj[w[1]] = obj[w[1]] end)
            werr = tostring(werr)
            check(not werr:find("cannot set unknown field", 1, true), label .. " is missing")
            if w[2] == "rw" then
                check(wok or werr:find("invalid value for variable", 1, true), label .. " should be writable: " .. werr)
            else
                check(not wok and werr:find("is read-only", 1, true), label .. " should refuse writes")
            end
        end
    end
end

-- The binder's fixed text starts the message (after the caller's position, "file:line: "); a
-- detail, when given, follows it at once.
local function expectError(fn, text, label, detail)
    local ok, err = pcall(fn)
    err = tostring(err)
    local body = err:gsub("^[^:]+:%d+: ", "", 1)
    local start = body:sub(1, #text)
    check(not ok and start == text, label .. ": expected \"" .. text .. "\" first, got " .. err)
    if detail then
        local rest = body:sub(#text + 1, #text + #detail)
        check(rest == detail, label .. ": expected \"" .. detail .. "\" after it, got " .. err)
    end
end

local function errorTexts()
    local net = Game.NetManager.Instance
    expectError(function() net:send("x", {}) end, "invalid arguments to method: Game.NetManager.send", "no overload",
                ": given (string, table); accepts (int) | (int, int) | ")
    expectError(function() NetMessage.New(1, 2, 3) end, "invalid arguments to ctor method: NetMessage.New", "no ctor",
                ": given (number 1, number 2, number 3); accepts () | (MemoryStream)")
    local bar = GameObject.New("bar"):AddComponent("UIProgressBar")
    expectError(function() bar.value = "full" end, "invalid value for variable: UIProgressBar.value", "bad value",
                ": expects number, given string")
    local go = GameObject.New("doomed")
    GameObject.DestroyImmediate(go)
    expectError(function() return go.layer end, "attempt to index layer on a nil value", "read on a nil object")
    expectError(function() go.layer = 3 end, "attempt to index layer on a nil value", "write on a nil object")
end

local function values()
    local big = int64.new("9007199254740993") -- 2^53 + 1: no double holds it
    local m = NetMessage.New()
    m:WriteLong(big)
    m:WriteLong(int64.new("-9223372036854775808"))
    local bytes = "\0\1\2\255\128" .. string.rep("z", 300)
    m:WriteBytes(bytes)
    m.memStream.Position = 0
    local back = m:ReadLong()
    check(tostring(back) == "9007199254740993" and back == big, "int64 above 2^53: " .. tostring(back))
    check(tostring(m:ReadLong()) == "-9223372036854775808", "smallest int64")
    local read = m:ReadBytes(#bytes)
    check(tostring(read) == bytes and #read == #bytes, "byte array round trip")
    local arr = ByteArray.New(bytes)
    local n2 = NetMessage.New()
    n2:WriteBytes(arr)
    n2.memStream.Position = 0
    check(tostring(n2:ReadBytes(#bytes)) == bytes, "ByteArray argument round trip")
end

-- Callback shapes: no arguments, one scene object, one integer, one message body, a command
-- number and a message body. Each must arrive later, from the main loop, not inside the call
-- that registered it.
local shapes = {none = false, object = false, integer = false, body = false, command = false}
-- Handlers the shell holds, weakly: each must be collectable once its holder is destroyed.
local held = setmetatable({}, {__mode = "k"})
local registering = false
local function arrived(shape, ok)
    check(not registering, shape .. " callback ran inside the call that registered it")
    check(ok, shape .. " callback got the wrong arguments")
    shapes[shape] = true
end

local function callbacks()
    local net = Game.NetManager.Instance
    registering = true
    Tween.DelayedCall(0.05, function(...) arrived("none", select("#", ...) == 0) end)
    local go = GameObject.New("clicked")
    -- One scene object: the handler slot takes the function (clicks come from the pointer).
    local listener = UIEventListener.Get(go)
    local onClick = function(obj) arrived("object", obj == go) end
    listener.onClick = onClick
    held[onClick] = "UIEventListener.onClick"
    onClick = nil
    check(type(listener.onClick) == "function", "onClick handler kept")
    -- One scene object, called by the engine: the centred child of a scroll view's grid.
    local view = GameObject.New("view")
    view:AddComponent("UIPanel")
    view:AddComponent("UIScrollView")
    local grid = GameObject.New("grid")
    grid.transform.parent = view.transform
    local center = grid:AddComponent("UICenterOnChild")
    local child = GameObject.New("child")
    child.transform.parent = grid.transform
    center.onCenter = function(obj) arrived("object", obj == child) end
    net:RegisterHandler(777, function(msg) arrived("body", msg:ReadInt() == 42) end)
    net:RegisterReceiveMsgHandler(function(cmd, msg)
        arrived("command", cmd == 777 and msg:ReadByte() == 1)
        msg.memStream.Position = 5
        net:ParseMsg(cmd, msg.memStream)
    end)
    net:ConnetServer("127.0.0.1", port, function(v)
        arrived("integer", v == 1)
        local body = NetMessage.New()
        body:WriteInt(42)
        net:send(777, body, 1)
    end)
    registering = false
    center:CenterOn(child.transform)
    -- Callbacks go with their holder.
    -- (the listener's userdata is still referenced here: destroying, not collecting, releases)
    GameObject.DestroyImmediate(go)
    collectgarbage("collect")
    collectgarbage("collect")
    for _, what in pairs(held) do check(false, what .. " outlived its holder") end
end

function main()
    for _, row in ipairs(Surface.rows) do checkClass(row) end
    for _, name in ipairs(Surface.EXPECTED_MISSING) do
        if lookup(name) ~= nil then notes[#notes + 1] = name .. " is bound now: move it to the rows" end
    end
    errorTexts()
    values()
    callbacks()
    local frames = 0
    UpdateBeat:Add(function()
        frames = frames + 1
        local done = shapes.none and shapes.object and shapes.integer and shapes.body and shapes.command
        if done or frames == 600 then
            for shape, seen in pairs(shapes) do check(seen, shape .. " callback never arrived") end
            for _, n in ipairs(notes) do print("NOTE: " .. n) end
            print("conformance: " .. #Surface.rows .. " classes checked, " .. #Surface.EXPECTED_MISSING .. " expected missing")
            test.report()
            Application.Quit()
        end
    end)
end
