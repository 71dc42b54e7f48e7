# The conventional install (cmake --install <build> [--prefix <prefix>]): each
# program goes with the folders it reads beside itself into a program folder of
# its own, <prefix>/lib/<command>/, since it finds them next to its own file.
# <prefix>/bin/<command> is a relative link to it (the program resolves the link
# to find its folder), and a desktop entry and icons let the menu start it.
#
#   renovo_install_program(<target> NAME <shown name> COMMENT <text> CATEGORIES <category>...
#       [FOLDERS <folder>...] [ICONS <size> <picture>...])
#
# NAME is the program's product name, which is also the class of its windows.
# FOLDERS are copied into the program folder (their contents with their names);
# ICONS pairs a hicolor size ("32x32", "scalable") with a picture installed as
# <command>.png or .svg. The desktop entry is share/applications/<NAME>/<NAME>.desktop,
# the file that the program's own Start-menu entry takes the place of.
include_guard(GLOBAL)

function(renovo_install_program target)
    cmake_parse_arguments(ARG "" "NAME;COMMENT" "CATEGORIES;FOLDERS;ICONS" ${ARGN})
    set(folder lib/${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${folder})
    foreach(source ${ARG_FOLDERS})
        install(DIRECTORY ${source} DESTINATION ${folder})
    endforeach()
    list(LENGTH ARG_ICONS count)
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE 0 ${last} 2)
            math(EXPR j "${i} + 1")
            list(GET ARG_ICONS ${i} size)
            list(GET ARG_ICONS ${j} picture)
            get_filename_component(ext ${picture} LAST_EXT)
            install(FILES ${picture} DESTINATION share/icons/hicolor/${size}/apps RENAME ${target}${ext})
        endforeach()
    endif()
    # The command and the entry name the prefix given at install time.
    install(CODE "
        set(renovo_command \"${target}\")
        set(renovo_entry_name \"${ARG_NAME}\")
        set(renovo_entry_comment \"${ARG_COMMENT}\")
        set(renovo_entry_categories \"${ARG_CATEGORIES}\")
        include(\"${PROJECT_SOURCE_DIR}/cmake/InstallProgramEntry.cmake\")")
endfunction()
