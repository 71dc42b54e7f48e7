// A typed value of any bytes through every typed conversion: the first byte
// chooses the input form and a scale, the rest is the text. With a message
// list a number lies in its range; without one a problem is EConvertError.
#include "FuzzCommon.h"

#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"
#include "evaluator/uVector.h"

#include <limits>

namespace {

// Each conversion gets its own call, so a throw from one does not skip those after it. An
// exception of another type still escapes and ends the run, and a failed Require aborts instead of
// throwing, so it cannot be swallowed here.
template <class F> void Quietly(F Convert) {
    try {
        Convert();
    } catch (const EConvertError&) {
    } catch (const EMathError&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0 || Size > 4096) return 0;
    const TInputFormat Format = Data[0] & 1 ? ifDisplay : ifIO;
    // Bit 0 went to the form; the upper seven bits give a shift of 0 to 30, so the scale stays a
    // positive S4. A first byte of 65 means ifDisplay and 32 % 31 = 1, a scale of 2.
    const S4 Denominator = S4(1) << ((Data[0] >> 1) % 31);
    const std::string Text(AsText(Data + 1, Size - 1));
    TParserMessages Messages;
    Quietly([&] {
        const S4 V = ParseInteger(Text, Format, -1000, 5, 1000, Denominator, &Messages);
        Require(V >= -1000 && V <= 1000, "an integer in its range");
    });
    // With the type's full range as limits no result could break a range rule, so the call only
    // has to return or raise quietly.
    Quietly([&] {
        const S4 V = ParseInteger(Text, Format, std::numeric_limits<S4>::min(), 0, std::numeric_limits<S4>::max(),
                                  Denominator, &Messages);
        (void)V;
    });
    Quietly([&] {
        // The upper limit lies above the largest S4, so values that need the unsigned type are
        // accepted too.
        const U4 V = ParseCardinal(Text, Format, 10, 20, 4000000000u, U4(Denominator), &Messages);
        Require(V >= 10 && V <= 4000000000u, "a cardinal in its range");
    });
    Quietly([&] {
        const S8 V = ParseInt64(Text, Format, std::numeric_limits<S8>::min(), 0, std::numeric_limits<S8>::max(),
                                Denominator, &Messages);
        (void)V;
    });
    Quietly([&] { (void)ParseByte(Text, Format, 7, &Messages); });
    Quietly([&] {
        const U4 V = ParseMsTime(Text, 100, 200, 86400000, Format, &Messages);
        Require(V >= 100 && V <= 86400000, "a duration in its range");
    });
    Quietly([&] { (void)ParseInteger(Text, Format, 0, 0, 100, Denominator); });
    Quietly([&] { (void)ParseInt64(Text, Format, 0, 0, std::numeric_limits<S8>::max()); });
    Quietly([&] { (void)ParseMsTime(Text, 0, 0, 1000, Format); });
    Quietly([&] { (void)ParseDate(Text, Format); });
    Quietly([&] { (void)ParseDateTime(Text, Format); });
    Quietly([&] { (void)ParseTimeOfDay(Text, Format); });
    Quietly([&] { (void)ParseTimeMs(Text, Format); });
    Quietly([&] { (void)ParseIntByFormat(Text, Format); });
    (void)Messages.ToString();
    return 0;
}
