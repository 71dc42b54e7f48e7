#pragma once

// The dictionary's translation of windows, menus and standard controls: the
// members of TDictionary from TranslateMenu to CreateLanguageMenu, and the
// registry of RegisterComponentTranslator, declared with the dictionary and
// defined in this unit, since they need the toolkit that the base library does
// not link.

#include "base/uDictionary.h"
