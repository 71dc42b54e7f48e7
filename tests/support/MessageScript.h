#pragma once

// Replaces the message window for a test: records every posting and answers from a script
// (index of the caption to choose; -1, the answer of a window closed without a choice, once the
// script is used up).

#include "base/uMsg.h"

#include <deque>
#include <string>
#include <vector>

struct TPostedMessage {
    std::string Text;
    TArrayOfString Params;
    bool Retry;
    TMessageLevel Level;
    TArrayOfString Buttons;
    // Where the lines to show as they stand begin (npos for none).
    std::size_t LiteralFrom = std::string::npos;
};

class TMessageScript {
public:
    explicit TMessageScript(std::deque<int> Answers = {}) : FAnswers(std::move(Answers)) {
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString& Params, bool Retry,
                                    TMessageLevel Level, const TArrayOfString& Buttons, U2, std::size_t LiteralFrom) {
            Posted.push_back({Text, Params, Retry, Level, Buttons, LiteralFrom});
            if (FAnswers.empty()) return -1;
            const int A = FAnswers.front();
            FAnswers.pop_front();
            return A;
        });
    }
    ~TMessageScript() { SetMessageWindowHook(nullptr); }
    TMessageScript(const TMessageScript&) = delete;
    TMessageScript& operator=(const TMessageScript&) = delete;

    void Answer(int A) { FAnswers.push_back(A); }
    // Answers Retry (caption 0) N times.
    void RetryTimes(int N) {
        for (int I = 0; I < N; ++I) FAnswers.push_back(0);
    }

    std::vector<TPostedMessage> Posted;

private:
    std::deque<int> FAnswers;
};
