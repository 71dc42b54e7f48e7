#pragma once

// The list in which the tokenizer and the expression parser record what went
// wrong while reading a text, and from which windows show those messages. A list
// belongs to whoever created it; a parser only borrows it.

#include "base/uLogger.h"
#include "base/uTypes.h"

#include <string>
#include <vector>

struct TParserMessage {
    U4 FileNameIndex = 0; // which file the message is about; 0 throughout
    U4 Line = 0;          // 0-based line of the text
    U4 X0 = 0, X1 = 0;    // 0-based column range of the token: first column, column after it
    std::string Text;
    TMessageLevel MsgType = mlError;
};

class TParserMessages {
public:
    void Add(U4 FileNameIndex, U4 Line, U4 X0, U4 X1, const std::string& Text, TMessageLevel MsgType);
    void Clear();
    S4 Count() const { return static_cast<S4>(Data.size()); }
    bool IsEmpty() const { return Data.empty(); }
    const TParserMessage& operator[](S4 Index) const { return Data.at(static_cast<size_t>(Index)); }
    const std::vector<TParserMessage>& Items() const { return Data; }

    // All messages in the line form, joined by CR LF, no line end after the last.
    std::string ToString() const;
    // Lines becomes one line per message.
    void ToStrings(TArrayOfString& Lines) const;
    // Shows the messages as one error message and clears the list; nothing when empty.
    void ShowAndClear(const TFileName& FileName);

    // "[Error] (1, 5..8): text": the level's name, then the line and the column range
    // shown one higher than stored, as plain digits.
    static std::string LineForm(const TParserMessage& Message);

private:
    std::vector<TParserMessage> Data;
};
