-- A button whose handler the debugger test stops in (ui/Counter.lua).
local Counter = require "ui.Counter"

function main()
    Counter.Build(GameObject.Find("UI_Root"))
    print("debugger-game: ready")
end
