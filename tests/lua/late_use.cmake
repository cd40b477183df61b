# Sound, text and screenshots used for the first time well after the start (each is opened on
# first use), headless and through the SDL window back-end (SDL's offscreen video driver).
shell_lua_test(late_use late_use 40 --set resources.dev_dirs=${CMAKE_CURRENT_SOURCE_DIR}/late_use/Resources)
shell_output_test(lua_late_use_window
    ${CMAKE_COMMAND} -E env DISPLAY=:99
            ${SHELL_RUN_DIR}/shell --debug --fast --frames 40 --data ${CMAKE_BINARY_DIR}/lua-tests/late_use_window
            --set lua.dev_dirs=${CMAKE_CURRENT_SOURCE_DIR}/late_use:${SHELL_LUA_TEST_SUPPORT}
            --set resources.dev_dirs=${CMAKE_CURRENT_SOURCE_DIR}/late_use/Resources)
set_tests_properties(lua_late_use_window PROPERTIES
    LABELS "integration;lua" TIMEOUT 120
    PASS_REGULAR_EXPRESSION "render: window 720x1280(.|\n)*TEST PASSED"
    FAIL_REGULAR_EXPRESSION "TEST FAILED;LuaManager.Init failed;failed: ")
