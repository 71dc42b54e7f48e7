/*
 * Starts the window system or exits with failure, then reads the locale's number format before the
 * form that computes exists.
 */
#include "base/uOutputFormat.h"
#include "bmi/uMain.h"
#include "controls/uWindowStart.h"
#include "platform/ui/Application.h"

#include <cstdlib>

namespace {

int BMIMain() {
    if (!InitializeWindowApplication()) return EXIT_FAILURE;
    ReadLocaleFormat();
    Application().CreateForm<TfMain>();
    Application().Run();
    Application().Finalize();
    return EXIT_SUCCESS;
}

} // namespace

int main() {
    return BMIMain();
}
