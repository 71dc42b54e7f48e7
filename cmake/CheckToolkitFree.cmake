# Fails when what must stay below the toolkit reaches it. Run as a test:
#   cmake -DCLOSURES=<files> -DBINARIES=<programs> -DREADELF=<path> -DNM=<path>
#         -DSOURCE_DIR=<tree> -DFOLDERS=<folders> -P CheckToolkitFree.cmake
# (each list joined by "|").
# CLOSURES: files of renovo_link_closure lines, written at configure time (the
#   target graph: what the targets link, whatever the linker later drops).
# BINARIES: programs built on those targets only; none may load a toolkit
#   library or hold a toolkit symbol (a static library leaves no NEEDED entry).
# FOLDERS: source folders that may include nothing of platform/ui/.
include(${CMAKE_CURRENT_LIST_DIR}/LinkCheck.cmake)
# Lists come joined by "|", which a test's command line keeps whole.
foreach(list CLOSURES BINARIES FOLDERS)
    string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()

set(problems)
foreach(file ${CLOSURES})
    if(NOT EXISTS ${file})
        list(APPEND problems "${file} is missing (configure again)")
        continue()
    endif()
    get_filename_component(target ${file} NAME_WE)
    file(STRINGS ${file} lines)
    foreach(line ${lines})
        string(REGEX REPLACE " <- .*$" "" entry "${line}")
        if(entry MATCHES "${RENOVO_TOOLKIT_LINK_REGEX}")
            list(APPEND problems "${target} links ${line}")
        endif()
    endforeach()
endforeach()

foreach(binary ${BINARIES})
    execute_process(COMMAND ${READELF} -d ${binary} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        list(APPEND problems "${READELF} -d ${binary} failed")
        continue()
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
    foreach(line ${needed})
        string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${line}")
        if(library MATCHES "${RENOVO_TOOLKIT_LINK_REGEX}")
            list(APPEND problems "${binary} loads ${library}")
        endif()
    endforeach()
    execute_process(COMMAND ${NM} -C ${binary} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        list(APPEND problems "${NM} -C ${binary} failed")
        continue()
    endif()
    string(REGEX MATCHALL "(Fl_|Fl::|cairo_|SDL_|XOpenDisplay|glXCreateContext|FcInit|FT_Init_FreeType)[A-Za-z_]*"
                 toolkit "${symbols}")
    list(LENGTH toolkit count)
    if(count GREATER 0)
        list(GET toolkit 0 first)
        list(APPEND problems "${binary} holds ${count} toolkit symbols, such as ${first}")
    endif()
endforeach()

foreach(folder ${FOLDERS})
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]platform/ui/")
        foreach(line ${includes})
            file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
            list(APPEND problems "${name}: ${line}")
        endforeach()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " problems)
    message(FATAL_ERROR "Below the toolkit, yet reaching it:\n  ${problems}")
endif()
list(LENGTH CLOSURES targets)
list(LENGTH BINARIES programs)
message(STATUS "${targets} targets, ${programs} programs and the folders ${FOLDERS} link no window system")
