# The list scroller and its cell bridge, buttons and small widgets, the UI, transform and path
# helpers and the root adjustment; part of shell_ui.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(shell_ui PRIVATE
    ${_dir}/AlphaTweenLoop.cpp ${_dir}/Bezier.cpp ${_dir}/MyButtonPlaySound.cpp ${_dir}/SimpleButton.cpp
    ${_dir}/TransformHelper.cpp ${_dir}/UIRootExtend.cpp ${_dir}/LuaLoopScrollItem.cpp ${_dir}/UIHelper.cpp
    ${_dir}/UILuaScroller.cpp ${_dir}/WidgetRegistry.cpp)
target_link_libraries(shell_ui PUBLIC engine_core engine_asset engine_ui engine_tween shell_env shell_platform shell_net
    shell_update shell_script)
