# Frame animation from the scripts' side, and the example of docs/anim.md run as written.
shell_lua_test(anim anim 200)
set(_doc ${CMAKE_SOURCE_DIR}/docs/anim.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_doc})
file(READ ${_doc} _text)
# The block after the line naming this test (later blocks are examples of their own).
string(FIND "${_text}" "The test `lua_anim_doc` runs this block" _at)
if(_at LESS 0)
    message(FATAL_ERROR "docs/anim.md does not name the block lua_anim_doc runs")
endif()
string(SUBSTRING "${_text}" ${_at} -1 _text)
string(FIND "${_text}" "```lua\n" _start)
if(_start LESS 0)
    message(FATAL_ERROR "docs/anim.md has no lua example")
endif()
math(EXPR _start "${_start} + 7")
string(SUBSTRING "${_text}" ${_start} -1 _text)
string(FIND "${_text}" "\n```" _end)
string(SUBSTRING "${_text}" 0 ${_end} _block)
set(_dir ${CMAKE_BINARY_DIR}/lua-tests-src/anim_doc)
file(WRITE ${_dir}/StartUp.lua "${_block}\n")
set(data ${CMAKE_BINARY_DIR}/lua-tests/anim_doc)
shell_output_test(lua_anim_doc
    ${SHELL_RUN_DIR}/shell --debug --headless --fast --frames 200
    --data ${data} --set lua.dev_dirs=${_dir})
set_tests_properties(lua_anim_doc PROPERTIES
    LABELS "integration;lua" TIMEOUT 120
    PASS_REGULAR_EXPRESSION "TEST PASSED"
    FAIL_REGULAR_EXPRESSION "TEST FAILED;LuaManager.Init failed;failed: ")
# The pool filled ahead and its counters (the second example of docs/anim.md), with the demo's
# effect read from its content folder.
shell_lua_test(anim_pool anim_pool 400 --set assets.dev_dirs=${CMAKE_SOURCE_DIR}/demo/content)
