#include "controls/uWindowStart.h"

#include "base/uMsg.h"
#include "platform/Application.h"

bool InitializeWindowApplication() {
    if (!Application().Initialize()) return false;
    SetMainThreadCallHook(RunOnMainThread);
    return true;
}
