-- Entry module of the demo content's Lua bundles (lua.pakka3d); the game code is in lua_game.
local Hello = require "game/Hello"
require "game/Bridge"

function main()
    print("content: main started, " .. Hello.Greeting())
    -- The panel template comes from the bundle prefabs_panels_hello; layer 2 is the main UI layer.
    UIManager.Instance:ShowUI("panels/hello", 2)
end
