// A typed expression of any bytes, read as the calculator's fields read it
// (both input forms, with a message list) and by the parser itself, whose
// tree is evaluated again. Read with a message list, every problem is a message
// (nothing raises) and the value lies in its range; the tree alone may raise
// EMathError.
#include "FuzzCommon.h"

#include "evaluator/uDParser.h"
#include "evaluator/uInputFormat.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 4096) return 0;
    const std::string Text(AsText(Data, Size));
    for (TInputFormat Format : {ifIO, ifDisplay}) {
        TParserMessages Messages;
        const Extended Value = ParseExtended(Text, Format, 0, 75, 1000, &Messages);
        Require(Value >= 0 && Value <= 1000, "a value in its range");
        (void)Messages.ToString();
    }
    TParserMessages Messages;
    try {
        TDParser Parser(Text);
        Parser.Messages = &Messages;
        (void)Parser.ReadFA(-1e300L, 0, 1e300L);
        if (const TNode* Tree = Parser.ExpressionTree()) (void)EvaluateNode(Tree);
    } catch (const EMathError&) {}
    (void)Messages.ToString();
    return 0;
}
