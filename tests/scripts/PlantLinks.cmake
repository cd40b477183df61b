# Read by the configure of check_graph_test (CMAKE_PROJECT_INCLUDE): once every folder is read,
# each "FROM>TO" of PLANT_LINKS becomes a link of FROM, as a mistaken CMakeLists.txt would add.
function(_plant_links)
    foreach(pair IN LISTS PLANT_LINKS)
        string(REPLACE ">" ";" ends ${pair})
        list(GET ends 0 from)
        list(GET ends 1 to)
        target_link_libraries(${from} PUBLIC ${to})
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _plant_links)
