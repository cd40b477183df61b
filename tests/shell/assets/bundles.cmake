shell_test(shell_assets_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AssetbundleManagerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ResManagerTest.cpp
    DEPS shell_assets shell_update engine_asset engine_core engine_ui)
shell_test(shell_assets_bind_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AssetsBindTest.cpp
    DEPS shell_bind shell_assets engine_lua engine_lua_scene_bind)
