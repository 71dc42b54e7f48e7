/*
 * Collects parse messages in the order they arrive and renders them as text. LineForm builds the
 * single line that ToString and ToStrings share, and ShowAndClear hands the joined text to the
 * error reporter before it empties the list.
 */
#include "evaluator/uParserMsg.h"

#include "base/uMsg.h"
#include "base/uOutputFormat.h"

void TParserMessages::Add(U4 FileNameIndex, U4 Line, U4 X0, U4 X1, const std::string& Text, TMessageLevel MsgType) {
    Data.push_back({FileNameIndex, Line, X0, X1, Text, MsgType});
}

void TParserMessages::Clear() {
    // Swapping with a temporary also gives up the buffer, which clear() would keep.
    std::vector<TParserMessage>().swap(Data);
}

std::string TParserMessages::LineForm(const TParserMessage& Message) {
    // Without grouping: a grouping comma would read as the comma between line and column.
    auto Number = [](U4 Value) { return Int64ToText(static_cast<S8>(Value) + 1, 0, ofIO); };
    std::string Line = "[";
    // A level outside the name table takes the name of mlNone instead of reading past the array.
    Line += MessageLevelNames[Message.MsgType < MessageLevelCount ? Message.MsgType : mlNone];
    Line += "] (" + Number(Message.Line) + ", " + Number(Message.X0) + ".." + Number(Message.X1) + "): ";
    Line += Message.Text;
    return Line;
}

std::string TParserMessages::ToString() const {
    std::string Result;
    for (size_t I = 0; I < Data.size(); ++I) {
        if (I > 0) Result += "\r\n";
        Result += LineForm(Data[I]);
    }
    return Result;
}

void TParserMessages::ToStrings(TArrayOfString& Lines) const {
    Lines.clear();
    Lines.reserve(Data.size());
    for (const TParserMessage& M : Data) Lines.push_back(LineForm(M));
}

void TParserMessages::ShowAndClear(const TFileName& FileName) {
    if (Data.empty()) return;
    if (!FileName.empty())
        ReportErrorParams("Parsing file %1", {FileName + "\n" + ToString()});
    else
        ReportErrorParams("Parsing\n%1", {ToString()});
    // Comes after the report, so an exception there leaves the messages in the list.
    Clear();
}
