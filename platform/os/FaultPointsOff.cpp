// The fault points of the shipped programs: nothing is injected and nothing is read.
#include "platform/os/FaultPoints.h"

namespace platform {

TInjectedFault CheckFault(TFaultOp, std::string_view, std::string_view) {
    return {};
}

void FaultPoint(TFaultPoint) {}

long FaultLimit(TFaultLimit, long Default) {
    return Default;
}

void RecordForTest(std::string_view) {}

} // namespace platform
