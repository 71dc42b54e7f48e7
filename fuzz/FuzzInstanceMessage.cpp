// The message a second instance hands over, of any bytes, read by the first
// instance against the program's parameters as its own command line would be.
// Every value a handler gets is a piece of the message.
#include "FuzzCommon.h"

#include "base/uParams.h"
#include "frame/uSingleInstance.h"

namespace {

std::string& Received() {
    static std::string R;
    return R;
}

void Register() {
    UnregisterAllParams();
    RegisterDefaultParams();
    for (const char* Name : {"AutoUpdate", "Log", "--number", "--file"})
        RegisterParam(Name, "", [](const std::string& Value) {
            Require(Received().find(Value) != std::string::npos, "a value from the message");
        });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 64 * 1024) return 0;
    static const bool Ready = (Register(), true);
    (void)Ready;
    Received().assign(AsText(Data, Size));
    HandleInstanceMessage(Received());
    return 0;
}
