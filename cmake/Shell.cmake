# shell_library(NAME SOURCES ... DEPS ...): one static library per module; include root is the repo.
function(shell_library name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# shell_link_closure(OUT TARGET...): the targets given and every target they link, directly or not.
function(shell_link_closure out)
    set(seen)
    set(queue ${ARGN})
    while(queue)
        list(POP_FRONT queue t)
        if(t MATCHES "^\\$<LINK_ONLY:(.+)>$")
            set(t ${CMAKE_MATCH_1})
        endif()
        if(NOT TARGET ${t})
            continue()
        endif()
        get_target_property(real ${t} ALIASED_TARGET)
        if(real)
            set(t ${real})
        endif()
        if(t IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${t})
        get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
        if(libs)
            list(APPEND queue ${libs})
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# shell_link_process_reset(TARGET DEPS...): the process reset of tests/support/ProcessState.h
# with the step of every library of ours that TARGET links (tests/support/CMakeLists.txt).
function(shell_link_process_reset target)
    target_link_libraries(${target} PRIVATE test_support)
    shell_link_closure(closure ${ARGN})
    foreach(lib IN LISTS closure)
        if(TARGET test_reset_${lib})
            target_link_libraries(${target} PRIVATE test_reset_${lib})
        endif()
    endforeach()
endfunction()

# shell_test(NAME SOURCES ... DEPS ... [LABELS ...]): a GoogleTest executable registered with CTest.
# Tests run with the repo root in $SHELL_SOURCE_DIR and the executables' folder in $SHELL_BIN_DIR
# (tests/support/Paths.h); environment rather than compile definitions, so that the objects do
# not depend on where the clone is.
function(shell_test name)
    cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    # Our main (tests/support/TestMain.cpp): the environment checked, the state reset around
    # every test.
    target_link_libraries(${name} PRIVATE ${A_DEPS} test_main GTest::gtest GTest::gmock)
    shell_link_process_reset(${name} ${A_DEPS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    # SHELL_SOURCE_DIR and SHELL_BIN_DIR read the environment (tests/support/Paths.h): the same
    # text in every clone, so the objects stay in ccache.
    target_compile_options(${name} PRIVATE -include tests/support/Paths.h)
    target_compile_definitions(${name} PRIVATE
        "SHELL_SOURCE_DIR=testsupport::SourceDir()" "SHELL_BIN_DIR=testsupport::BinDir()")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(NOT A_LABELS)
        set(A_LABELS unit)
    endif()
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT}
        ENVIRONMENT "${SHELL_TEST_ENVIRONMENT}")
endfunction()

# The environment of every test: SDL without a display or sound card, the folders of
# tests/support/Paths.h, and the binder's stack-balance checks on in every build, for the test
# programs and every shell a test launches (engine/lua/Binder.cpp reads SHELL_LUA_STACK_CHECKS).
# Sanitizer builds use SDL's dummy video driver: the offscreen one loads the system's EGL driver,
# whose one-time allocations LeakSanitizer would report as ours.
# SHELL_RUN_DIR: the folder from which tests start the programs (shell, gameserver, ...). In a
# cross build (cmake/toolchain-aarch64.cmake) it holds launchers of the same names that run
# each program under CMAKE_CROSSCOMPILING_EMULATOR (shell_program_launchers), since the kernel
# here cannot start them itself; elsewhere it is bin/.
if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(SHELL_RUN_DIR ${CMAKE_BINARY_DIR}/bin-run)
else()
    set(SHELL_RUN_DIR ${CMAKE_BINARY_DIR}/bin)
endif()

# shell_program_launchers(TARGET...): the launchers of SHELL_RUN_DIR in a cross build.
function(shell_program_launchers)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
        return()
    endif()
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    foreach(t IN LISTS ARGN)
        file(GENERATE OUTPUT ${SHELL_RUN_DIR}/${t}
            CONTENT "#!/bin/sh\nexec ${emulator} \"$<TARGET_FILE:${t}>\" \"$@\"\n"
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                WORLD_READ WORLD_EXECUTE)
    endforeach()
    # What the programs find beside themselves.
    file(MAKE_DIRECTORY ${SHELL_RUN_DIR})
    file(CREATE_LINK ${CMAKE_BINARY_DIR}/bin/Resources ${SHELL_RUN_DIR}/Resources SYMBOLIC)
endfunction()

set(_video offscreen)
if(SHELL_SANITIZE)
    set(_video dummy)
endif()
set(SHELL_TEST_ENVIRONMENT
    "SDL_VIDEODRIVER=${_video};SDL_AUDIODRIVER=dummy;SHELL_SOURCE_DIR=${CMAKE_SOURCE_DIR};SHELL_BIN_DIR=${SHELL_RUN_DIR};SHELL_LUA_STACK_CHECKS=1")
# In a cross build a test that starts a test program itself (a death test's fresh process,
# tests/support/TestMain.cpp) puts the emulator first.
if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " _emulator)
    list(APPEND SHELL_TEST_ENVIRONMENT "SHELL_EMULATOR=${_emulator}")
endif()

# shell_output_test(NAME COMMAND ARGS...): a test that reports by what it prints, "TEST PASSED"
# or "TEST FAILED: ..." (its caller sets PASS_REGULAR_EXPRESSION and a FAIL_REGULAR_EXPRESSION
# holding "TEST FAILED"). CTest ignores the exit status of a test with a pass pattern, so the
# command runs under tests/support/exit_status.sh, which prints "TEST FAILED: ..." when it
# exits non-zero or is killed. It runs in the environment of every test. (Arguments pass through
# a list here: a ";" inside one splits it, a newline does not.)
function(shell_output_test name)
    add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/exit_status.sh ${ARGN})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${SHELL_TEST_ENVIRONMENT}")
endfunction()

# shell_bench(NAME SOURCES ... DEPS ...): a Google Benchmark executable in build/bench.
function(shell_bench name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
    shell_link_process_reset(${name} ${A_DEPS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    target_compile_definitions(${name} PRIVATE
        SHELL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SHELL_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
        SHELL_BENCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SHELL_BENCH_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endfunction()

# shell_check_every_folder_added(TOP ...): fails the configure when a folder under one of the
# TOP folders holds a CMakeLists.txt that no add_subdirectory reached.
function(shell_check_every_folder_added)
    set(added)
    set(queue ${CMAKE_SOURCE_DIR})
    while(queue)
        list(POP_FRONT queue dir)
        list(APPEND added ${dir})
        get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND queue ${subs})
    endwhile()
    foreach(top IN LISTS ARGN)
        file(GLOB_RECURSE lists ${CMAKE_SOURCE_DIR}/${top}/CMakeLists.txt)
        foreach(file IN LISTS lists)
            get_filename_component(dir ${file} DIRECTORY)
            if(NOT dir IN_LIST added)
                file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
                message(FATAL_ERROR "${rel}/CMakeLists.txt is not added to the build: list the "
                                    "folder in the top-level CMakeLists.txt or its parent's")
            endif()
        endforeach()
    endforeach()
endfunction()
