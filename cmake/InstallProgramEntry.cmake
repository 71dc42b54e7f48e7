# Install-time part of renovo_install_program: the command's link and the
# desktop entry, both naming the prefix of this install. Set by the caller:
# renovo_command, renovo_entry_name, renovo_entry_comment, renovo_entry_categories
# (a list).
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

set(link "${root}/bin/${renovo_command}")
file(MAKE_DIRECTORY "${root}/bin")
message(STATUS "Installing: ${link}")
file(CREATE_LINK "../lib/${renovo_command}/${renovo_command}" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

# The Exec value: the command in double quotes, with the quoting and string
# escapes of the Desktop Entry rules, so that any prefix starts it.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/${renovo_command}")
string(REPLACE "\\" "\\\\" exec "${exec}")
foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\${c}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "\"${exec}\"")

set(entry "${root}/share/applications/${renovo_entry_name}/${renovo_entry_name}.desktop")
message(STATUS "Installing: ${entry}")
file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Name=${renovo_entry_name}
Comment=${renovo_entry_comment}
Exec=${exec}
Icon=${renovo_command}
StartupWMClass=${renovo_entry_name}
Categories=${renovo_entry_categories};
Terminal=false
")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
