/*
 * Brings up the display first and stops there when that fails, so no hook, window class or
 * translator is set without one. Afterwards the window class is set, the base library's hooks are
 * pointed at the application object, and the control translators are registered last.
 */
#include "controls/uWindowStart.h"

#include "base/uMsg.h"
#include "base/uParams.h"
#include "base/uProjectInfo.h"
#include "controls/uControlTranslators.h"
#include "controls/uDView.h"
#include "platform/ui/Application.h"

#include <cctype>
#include <string>

bool InitializeWindowApplication() {
    if (!Application().Initialize()) return false;
    // The program's windows go by its internal name, as its desktop entries do.
    const std::string Name = GetProjectInfo(piInternalName);
    if (!Name.empty()) {
        std::string Instance = Name;
        for (char& C : Instance) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        Application().SetWindowClass(Instance, Name);
    }
    SetMainThreadCallHook(RunOnMainThread);
    SetMinimizeMainFormHook([] {
        if (TForm* Form = Application().MainForm()) Form->SetWindowState(wsMinimized);
    });
    SetTerminateApplicationHook([] { Application().Terminate(); });
    SetScrollLockQuery(KeyboardScrollLock);
    RegisterControlTranslators();
    return true;
}
