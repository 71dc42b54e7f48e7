/*
 * Builds the text of a desktop entry and puts it in place as a file. WriteDesktopEntry gets the
 * text from DesktopEntryText, which passes plain values through DesktopStringValue and the command
 * through ExecLine. The command is escaped in two layers: QuoteExecArgument quotes each argument,
 * then DesktopStringValue escapes the finished line as a whole.
 */
#include "platform/os/DesktopEntry.h"

#include "platform/os/ReplacementFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsReserved(char C) {
    static constexpr std::string_view Reserved = " \t\n\"'\\><~|&;$*?#()`";
    return Reserved.find(C) != std::string_view::npos;
}

} // namespace

std::string QuoteExecArgument(std::string_view Argument) {
    // An empty argument needs the quotes too, or it would vanish between the blanks of the line.
    bool Quote = Argument.empty();
    for (char C : Argument)
        if (IsReserved(C)) Quote = true;
    std::string Result;
    if (Quote) Result += '"';
    for (char C : Argument) {
        if (C == '%') {
            Result += "%%";
            continue;
        }
        // This is the inner layer only: a$b becomes "a\$b" here, and ExecLine's string escapes
        // then store it as "a\\$b".
        if (Quote && (C == '"' || C == '`' || C == '$' || C == '\\')) Result += '\\';
        Result += C;
    }
    if (Quote) Result += '"';
    return Result;
}

std::string ExecLine(const std::string& Program, const std::vector<std::string>& Arguments) {
    // The program is quoted even when plain, as a path with blanks often is.
    std::string Line = QuoteExecArgument(Program);
    // A quote in front can only come from quoting, since a program name that holds one is itself
    // put in quotes; so nothing is quoted twice.
    if (Line.empty() || Line.front() != '"') Line = '"' + Line + '"';
    for (const std::string& A : Arguments) Line += ' ' + QuoteExecArgument(A);
    return DesktopStringValue(Line);
}

std::string DesktopStringValue(std::string_view Value) {
    std::string Result;
    for (std::size_t I = 0; I < Value.size(); ++I) {
        const char C = Value[I];
        switch (C) {
        case '\\': Result += "\\\\"; break;
        case '\n': Result += "\\n"; break;
        case '\t': Result += "\\t"; break;
        case '\r': Result += "\\r"; break;
        case ' ': Result += I == 0 ? "\\s" : " "; break;
        default: Result += C;
        }
    }
    return Result;
}

std::string DesktopEntryText(const TDesktopEntry& Entry) {
    std::string Text = "[Desktop Entry]\nType=Application\nName=" + DesktopStringValue(Entry.Name) + "\n";
    auto Add = [&Text](const char* Key, const std::string& Value) {
        if (!Value.empty()) Text += std::string(Key) + "=" + DesktopStringValue(Value) + "\n";
    };
    Add("Comment", Entry.Comment);
    Text += "Exec=" + ExecLine(Entry.Program, Entry.Arguments) + "\n";
    Add("Path", Entry.WorkingFolder);
    Add("Icon", Entry.Icon);
    Add("StartupWMClass", Entry.StartupWMClass);
    Add("Categories", Entry.Categories);
    Text += "Terminal=false\n";
    return Text;
}

bool WriteDesktopEntry(const std::string& FileName, const TDesktopEntry& Entry, unsigned Mode) {
    if (FileName.empty()) return false;
    const std::string Text = DesktopEntryText(Entry);
    TReplacementFile File(FileName);
    // Each step runs only when the one before succeeded, so Publish is reached only with the mode
    // set and the whole text written and synced.
    return File.IsOpen() && fchmod(File.Fd(), static_cast<mode_t>(Mode)) == 0 && File.Write(Text) == 0 &&
           File.Sync() == 0 && File.Publish(FileName) == 0;
}

} // namespace platform
