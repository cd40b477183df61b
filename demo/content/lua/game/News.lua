-- The news line of the login screen. The hot update of the demo replaces this file (it lives
-- in lua_game.pakka3d): demo/update/ holds the text of the next content version.
return {
    version = 10000,
    text = "News: welcome to the Three Kingdoms card demo.",
}
