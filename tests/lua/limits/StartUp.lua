-- Limits on content as the scripts meet them: cjson's nesting limit follows
-- content.json_max_depth (this run sets 50), modules load from Lua source only, and labels draw
-- at most content.label_max_chars characters.
local cjson = require "cjson"
local safe = require "cjson.safe"

local test = require("TestCheck").new("limits")
local check = test.check

local function nested(n)
    return string.rep("[", n) .. string.rep("]", n)
end

function main()
    check(cjson.decode(nested(50)) ~= nil, "50 levels decode")
    local ok, err = pcall(cjson.decode, nested(51))
    check(not ok and tostring(err):find("too many nested"), "51 levels raise: " .. tostring(err))
    local v, why = safe.decode(nested(100000))
    check(v == nil and tostring(why):find("too many nested"), "cjson.safe returns nil and the reason")

    -- A precompiled chunk beside the loose scripts is refused with a clear error.
    local dir = Application.persistentDataPath .. "/Android/Lua"
    local f = io.open(dir .. "/Compiled.lua", "wb")
    check(f ~= nil, "can write " .. dir)
    if f then
        f:write(string.dump(function() return "compiled" end))
        f:close()
        local loaded, msg = pcall(require, "Compiled")
        check(not loaded and tostring(msg):find("precompiled %(binary%) chunk is refused"),
              "bytecode refused: " .. tostring(msg))
        os.remove(dir .. "/Compiled.lua")
    end

    -- A label draws at most content.label_max_chars characters (this run sets 8): the rest of
    -- its text is kept but neither measured nor drawn.
    local root = GameObject.Find("UI_Root")
    local function printed(text)
        local label = UITools.AddLabel(root)
        label.overflowMethod = UILabel.Overflow.ResizeFreely
        label.text = text
        return label
    end
    local long, eight = printed("abcdefghijklmnop"), printed("abcdefgh")
    check(long.text == "abcdefghijklmnop", "the text is kept: " .. long.text)
    check(long.width == eight.width and long.printedSize.x == eight.printedSize.x,
          "8 characters drawn: " .. long.width .. " vs " .. eight.width)
    check(long.width > printed("abcd").width, "8 characters, not fewer")

    test.report()
end
