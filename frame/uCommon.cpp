#include "frame/uCommon.h"

#include <memory>

#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "evaluator/uIniConversions.h"

void CommonCreate(bool Minimal) {
    InitializeFolders();
    InstallIniConversions();
    if (!Minimal) InitializeMainLog();
    MainIni() = std::make_unique<TDIniFile>(MainIniFileName);
}

void CommonFree() {
    // Freeing the options file writes it unless it is saved.
    MainIni().reset();
    FreeMainLog();
}
