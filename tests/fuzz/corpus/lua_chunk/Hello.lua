local Hello = {}

function Hello.Greeting()
    return "hello from lua_game.pakka3d"
end

return Hello
