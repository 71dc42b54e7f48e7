# The pictures the programs ship, taken from the Tango icon theme (public
# domain, Debian package tango-icon-theme):
# - Graphics/Images/<Name>.png, 16 x 16: menu items find theirs by the item's
#   name, shortened before its last capital after each miss (ViewLogFile,
#   ViewLog, View); buttons by the exact name without the control prefix
#   (ButtonCancel: Cancel). Tool buttons show their menu item's picture.
# - Graphics/<Name>.ico, 16 x 16 and 32 x 32: a window takes the one named
#   after it without the leading "f" (fAbout: About), the main window the
#   program's internal name; written by the library's own icon maker.
# - Graphics/<Name>.png, 32 x 32: the picture that the program's desktop
#   entries (menu, desktop, autostart) name. BMI's own is kept in Graphics/.
find_path(RENOVO_ICON_THEME index.theme PATHS /usr/share/icons/Tango NO_DEFAULT_PATH)

# Name, then the theme's picture.
set(renovo_images
    # Renovo's main menu and popup menu
    UpdateAll apps/system-software-update
    Update apps/system-software-update
    UpdateOnStartup places/start-here
    ForceUpdate actions/go-jump
    EditApplications apps/accessories-text-editor
    SelectUnpacker mimetypes/package-x-generic
    CustomWebAddress apps/internet-web-browser
    Run actions/media-playback-start
    Reload actions/view-refresh
    ReloadLocalVersion devices/drive-harddisk
    ReloadRemoteVersion places/network-server
    Add actions/list-add
    Delete actions/edit-delete
    # the common menu items of the frame
    Exit actions/system-log-out
    GlobalOptions categories/preferences-system
    Sounds status/audio-volume-high
    ViewIniFile apps/accessories-text-editor
    Log mimetypes/text-x-generic
    ViewLogFile mimetypes/text-x-generic
    ViewAllLogFiles status/folder-open
    LoggingLevel apps/utilities-system-monitor
    WebHomepage actions/go-home
    LocalHomepage apps/help-browser
    Messages status/dialog-warning
    Parameters apps/utilities-terminal
    CheckForUpdate apps/system-software-update
    About status/dialog-information
    # the sounds window's popup menu
    Preview actions/media-playback-start
    Select actions/document-open
    # buttons of the library's windows
    Cancel actions/process-stop
    Stop actions/media-playback-stop
    Start actions/media-playback-start)

set(renovo_icons
    Renovo apps/system-software-update
    About status/dialog-information
    MsgDlg status/dialog-information
    Options categories/preferences-system
    Sounds status/audio-volume-high
    Status apps/utilities-system-monitor
    MemStatus apps/utilities-system-monitor
    SysInfo devices/computer
    Screen devices/video-display
    GColor apps/preferences-desktop-theme
    GetInt apps/accessories-calculator
    GetStr apps/accessories-text-editor
    GetTime mimetypes/x-office-calendar
    FindDialog actions/edit-find)

set(renovo_entry_pictures
    Renovo apps/system-software-update)

set(renovo_artwork)
if(RENOVO_ICON_THEME)
    set(graphics_dir ${CMAKE_BINARY_DIR}/bin/Graphics)
    list(LENGTH renovo_images count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET renovo_images ${i} name)
        list(GET renovo_images ${j} picture)
        set(output ${graphics_dir}/Images/${name}.png)
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${graphics_dir}/Images
            COMMAND ${CMAKE_COMMAND} -E copy ${RENOVO_ICON_THEME}/16x16/${picture}.png ${output}
            DEPENDS ${RENOVO_ICON_THEME}/16x16/${picture}.png
            VERBATIM)
        list(APPEND renovo_artwork ${output})
    endforeach()
    list(LENGTH renovo_icons count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET renovo_icons ${i} name)
        list(GET renovo_icons ${j} picture)
        set(output ${graphics_dir}/${name}.ico)
        set(sources ${RENOVO_ICON_THEME}/16x16/${picture}.png ${RENOVO_ICON_THEME}/32x32/${picture}.png)
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${graphics_dir}
            COMMAND MakeIcons ${output} ${sources}
            DEPENDS MakeIcons ${sources}
            VERBATIM)
        list(APPEND renovo_artwork ${output})
    endforeach()
    list(LENGTH renovo_entry_pictures count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET renovo_entry_pictures ${i} name)
        list(GET renovo_entry_pictures ${j} picture)
        set(output ${graphics_dir}/${name}.png)
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${graphics_dir}
            COMMAND ${CMAKE_COMMAND} -E copy ${RENOVO_ICON_THEME}/32x32/${picture}.png ${output}
            DEPENDS ${RENOVO_ICON_THEME}/32x32/${picture}.png
            VERBATIM)
        list(APPEND renovo_artwork ${output})
    endforeach()
else()
    message(WARNING "The Tango icon theme is missing (install tango-icon-theme): the programs ship no pictures")
endif()
add_custom_target(graphics_artwork ALL DEPENDS ${renovo_artwork})
