# One static library per subsystem folder, made of every source in it, so adding
# a unit needs no edit here. A folder without sources yet is an interface target.
#   DEPENDS   our targets it builds on (public)
#   SYSTEM    outside libraries only its sources use (private)
#   EXCLUDE   file names kept out of the library (a program's entry)
function(renovo_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;SYSTEM;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(excluded ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "/${excluded}$")
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_SYSTEM})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

# A program: its entry source plus the folder's units as a library of their own,
# so tests link the units without the entry. The shipped program has the fault
# points that inject nothing. EXCLUDE keeps units out that the folder builds
# into a library of their own.
function(renovo_program name)
    cmake_parse_arguments(ARG "" "ENTRY" "DEPENDS;EXCLUDE" ${ARGN})
    renovo_library(${name}_units DEPENDS ${ARG_DEPENDS} EXCLUDE ${ARG_ENTRY} ${ARG_EXCLUDE})
    add_library(${name}_entry OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ENTRY})
    target_link_libraries(${name}_entry PUBLIC ${name}_units)
    add_executable(${name} $<TARGET_OBJECTS:${name}_entry>)
    target_link_libraries(${name} PRIVATE ${name}_units platform_faults_off)
endfunction()

# The test build of a program: the same entry and units, linked with the fault
# points that tests fill, as <build>/test-bin/<name> (never installed). Its
# folders beside it are the caller's to add.
function(renovo_program_test_build name)
    add_executable(${name}_test_build $<TARGET_OBJECTS:${name}_entry>)
    target_link_libraries(${name}_test_build PRIVATE ${name}_units platform_faults)
    set_target_properties(${name}_test_build PROPERTIES OUTPUT_NAME ${name}
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)
endfunction()
