/*
 * Takes the home-page address from a macro the build must define.
 */
#include "base/uCustomUser.h"

const std::string_view CustomUserWeb = RENOVO_HOME_PAGE;
