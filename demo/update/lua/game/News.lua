-- The news line of the login screen, as content version 10001 brings it: scripts/demo packs
-- demo/content with this file in place as the server's next version, so a first launch
-- downloads the changed lua_game.pakka3d.
return {
    version = 10001,
    text = "News (update 10001): this line arrived with the hot update.",
}
