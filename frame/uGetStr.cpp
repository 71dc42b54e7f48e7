#include "frame/uGetStr.h"

bool GetStr(const std::string&, std::string&, const std::string&, int, bool) {
    return false;
}

TfGetStr* GetStrWindow() {
    return nullptr;
}
