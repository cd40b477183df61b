-- Entry module of the demo content's Lua bundles (lua.pakka3d); the game code is in lua_game.
local Hello = require "game/Hello"

function main()
    print("content: main started, " .. Hello.Greeting())
end
