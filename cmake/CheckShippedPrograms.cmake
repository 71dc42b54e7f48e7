# Fails when a shipped program holds code that only the tests link: the tests' toolkit library
# (simulated input, the menu-window probe, the display-mode set-up) or the fault points' registry.
# Script mode: -DPROGRAMS=a|b -DNM=nm.

set(test_only_names
    "SimulateKeyPress\\("
    "MenuWindowOpen\\("
    "MenuWindowKey\\("
    "MenuWindowSelected\\("
    "MenuWindowItems\\("
    "MenuWindowPixels\\("
    "platform::AddDisplayMode\\("
    "platform::InjectFault\\(")
string(REPLACE "|" ";" programs "${PROGRAMS}")
set(found)
foreach(program ${programs})
    execute_process(COMMAND ${NM} -C --defined-only ${program} OUTPUT_VARIABLE symbols ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR symbols STREQUAL "")
        message(FATAL_ERROR "The symbols of ${program} can not be read: ${errors}")
    endif()
    foreach(name ${test_only_names})
        if(symbols MATCHES "${name}")
            string(REPLACE "\\(" "" shown "${name}")
            list(APPEND found "${program}: ${shown}")
        endif()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "Test-only code in a shipped program:\n  ${text}")
endif()
