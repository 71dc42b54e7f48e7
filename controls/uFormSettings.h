#pragma once

// The options file's settings bound to windows, menu items and standard
// controls: the members of TDIniFile from RWFormPos to RWCheckBox, declared
// with the options file and defined in this unit, since they need the toolkit
// that the base library does not link.

#include "base/uDIniFile.h"
