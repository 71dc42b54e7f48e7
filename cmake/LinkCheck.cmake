# Which libraries a target links, through every target it builds on, and which
# of them belong to the window system. Included by the build (and by
# CheckToolkitFree.cmake in script mode, which needs only the pattern).

# The window system: the toolkit's targets, and the outside libraries of FLTK,
# cairo, X11, GL, SDL and the font libraries under them, whether named by path,
# file name or -l flag.
set(RENOVO_TOOLKIT_LINK_REGEX
    "^(platform_ui|PkgConfig::PLATFORM_UI_DEPS)$|^(.*/)?(-l|lib)?(fltk|cairo|X11|Xrandr|Xcomposite|Xext|Xrender|Xft|Xfixes|Xinerama|Xcursor|SDL2|GL|GLU|GLX|OpenGL|EGL|fontconfig|freetype)([._-].*)?$")

# OUT: "<entry> <- <target that names it>" for every entry of the link
# interfaces reachable from the targets, each entry once (the first way found).
# An imported target of another folder (pkg-config's) is seen by its name only;
# the check of the built programs covers what it brings.
function(renovo_link_closure out)
    set(queue ${ARGN})
    set(seen ${ARGN})
    set(result)
    while(queue)
        list(POP_FRONT queue current)
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            set(current ${aliased})
        endif()
        get_target_property(imported ${current} IMPORTED)
        set(entries)
        if(NOT imported)
            get_target_property(own ${current} LINK_LIBRARIES)
            if(own)
                list(APPEND entries ${own})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND entries ${interface})
        endif()
        foreach(entry ${entries})
            # A private dependency of a static library, and the markers of calls from other folders.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" entry "${entry}")
            if(entry MATCHES "^::@" OR entry IN_LIST seen)
                continue()
            endif()
            list(APPEND seen "${entry}")
            list(APPEND result "${entry} <- ${current}")
            if(TARGET ${entry})
                list(APPEND queue ${entry})
            endif()
        endforeach()
    endwhile()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# OUT: the entries of renovo_link_closure that belong to the window system.
function(renovo_toolkit_links out)
    renovo_link_closure(closure ${ARGN})
    set(found)
    foreach(line ${closure})
        string(REGEX REPLACE " <- .*$" "" entry "${line}")
        if(entry MATCHES "${RENOVO_TOOLKIT_LINK_REGEX}")
            list(APPEND found "${line}")
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
