// A message text and its parameters of any bytes (NUL separates them; at most
// three parameters, as no message has more than two): the placeholders are
// replaced, a text without "%" stays as it is, and the log's line form of the
// message is one line with the date, the level letter and the text.
#include "FuzzCommon.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 4096) return 0;
    const std::string_view Input = AsText(Data, Size);
    std::string Text;
    TArrayOfString Params;
    size_t Start = 0;
    for (;;) {
        const size_t End = std::min(Input.find('\0', Start), Input.size());
        const std::string Part(Input.substr(Start, End - Start));
        if (Start == 0)
            Text = Part;
        else
            Params.push_back(Part);
        if (End == Input.size() || Params.size() == 3) break;
        Start = End + 1;
    }
    const std::string Replaced = ReplaceParams(Text, Params);
    if (Text.find('%') == std::string::npos) Require(Replaced == Text, "no placeholder, no change");
    for (TMessageLevel Level : {mlInformation, mlWarning, mlError}) {
        const std::string Line = MessageLine(Text, Params, Level);
        Require(Line.find_first_of("\r\n") == std::string::npos, "the line form is one line");
        Require(std::count(Line.begin(), Line.end(), '\t') == 2, "date, level and text are three fields");
    }
    ReportMessageParams(mlWarning, Text, Params);
    return 0;
}
