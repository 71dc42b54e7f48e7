#include "frame/uCommon.h"

#include <memory>

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uNewThread.h"
#include "evaluator/uIniConversions.h"

void CommonCreate(bool Minimal) {
    InitializeFolders();
    InstallIniConversions();
    if (!Minimal) InitializeMainLog();
    MainIni() = std::make_unique<TDIniFile>(MainIniFileName);
    // The dictionary registers its language setting with the options file.
    Dictionary() = std::make_unique<TDictionary>();
}

void CommonFree() {
    // Threads still running may use what is freed below.
    FinishNewThreads();
    // The dictionary stores its setting as it goes; freeing the options file
    // then writes it unless it is saved.
    Dictionary().reset();
    MainIni().reset();
    FreeMainLog();
}
