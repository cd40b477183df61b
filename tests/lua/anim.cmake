# Frame animation from the scripts' side, and the example of docs/anim.md run as written.
shell_lua_test(anim anim 200)
set(_doc ${CMAKE_SOURCE_DIR}/docs/anim.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_doc})
file(READ ${_doc} _text)
string(REGEX MATCH "```lua\n(.*)\n```" _block "${_text}")
if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "docs/anim.md has no lua example")
endif()
set(_dir ${CMAKE_BINARY_DIR}/lua-tests-src/anim_doc)
file(WRITE ${_dir}/StartUp.lua "${CMAKE_MATCH_1}\n")
set(data ${CMAKE_BINARY_DIR}/lua-tests/anim_doc)
shell_output_test(lua_anim_doc
    $<TARGET_FILE:shell> --debug --headless --fast --frames 200
    --data ${data} --set lua.dev_dirs=${_dir})
set_tests_properties(lua_anim_doc PROPERTIES
    LABELS "integration;lua" TIMEOUT 120
    PASS_REGULAR_EXPRESSION "TEST PASSED"
    FAIL_REGULAR_EXPRESSION "TEST FAILED;LuaManager.Init failed;failed: ")
