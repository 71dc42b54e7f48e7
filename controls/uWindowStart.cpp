#include "controls/uWindowStart.h"

#include "base/uMsg.h"
#include "base/uParams.h"
#include "controls/uControlTranslators.h"
#include "controls/uDView.h"
#include "platform/Application.h"

bool InitializeWindowApplication() {
    if (!Application().Initialize()) return false;
    SetMainThreadCallHook(RunOnMainThread);
    SetMinimizeMainFormHook([] {
        if (TForm* Form = Application().MainForm()) Form->SetWindowState(wsMinimized);
    });
    SetTerminateApplicationHook([] { Application().Terminate(); });
    SetScrollLockQuery(KeyboardScrollLock);
    RegisterControlTranslators();
    return true;
}
