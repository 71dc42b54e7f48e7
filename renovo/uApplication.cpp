/*
 * Keeps the application list and the table file names in function-local statics, made on first
 * call, and finds rows by linear search.
 */
#include "renovo/uApplication.h"

#include "base/uStrings.h"
#include "evaluator/uInputFormat.h"

const TArrayOfString& UpdateModeNames() {
    static const TArrayOfString Names = EnumNameTable(UpdateModeIdentifiers);
    return Names;
}

const TArrayOfString& ApplicationStatusNames() {
    static const TArrayOfString Names = EnumNameTable(ApplicationStatusIdentifiers);
    return Names;
}

std::vector<TMyApplication>& Applications() {
    static std::vector<TMyApplication> List;
    return List;
}

U8 ApplicationKey(TMyApplication& Application) {
    static U8 LastKey = 0;
    // Counting starts at 1, since 0 marks a row without a key.
    if (Application.Key == 0) Application.Key = ++LastKey;
    return Application.Key;
}

TMyApplication* FindApplicationByKey(U8 Key) {
    // Rows still without a key hold 0, and the loop would return the first of them.
    if (Key == 0) return nullptr;
    for (TMyApplication& A : Applications())
        if (A.Key == Key) return &A;
    return nullptr;
}

TMyApplication* FindApplication(S4 Id) {
    // Of rows sharing an Id, the first in the list wins.
    for (TMyApplication& A : Applications())
        if (A.Id == Id) return &A;
    return nullptr;
}

int FindNameIndex(const std::string& Text, const TArrayOfString& Names) {
    for (std::size_t I = 0; I < Names.size(); ++I)
        if (Names[I] == Text) return static_cast<int>(I);
    // This is also the first name's index, so a caller can't tell a miss from it.
    return 0;
}

S4 ReadApplicationId(const std::string& Field) {
    return ParseIntByFormat(Field, ifIO);
}

TFileName& DefaultApplicationsFileName() {
    static TFileName Name;
    return Name;
}
TFileName& UserApplicationsFileName() {
    static TFileName Name;
    return Name;
}
