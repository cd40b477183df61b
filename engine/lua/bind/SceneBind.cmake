# Lua classes of the scene, audio and tweens (engine::lua_bind::BindScene), and their tests.
# Included from engine/lua/CMakeLists.txt.
shell_library(engine_lua_scene_bind
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneBind.cpp ${CMAKE_CURRENT_LIST_DIR}/AudioBind.cpp
            ${CMAKE_CURRENT_LIST_DIR}/TweenBind.cpp
    DEPS engine_lua engine_audio engine_tween engine_asset engine_ui)
set(_scene_bind_test ${CMAKE_SOURCE_DIR}/tests/engine/lua/bind/SceneBindTest.cpp)
if(EXISTS ${_scene_bind_test})
    shell_test(engine_lua_scene_bind_test SOURCES ${_scene_bind_test} DEPS engine_lua_scene_bind LABELS unit)
endif()
