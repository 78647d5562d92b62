/*
 * Builds and reads the guard's command line. ParseGuardArguments turns the words after the switch
 * into choices, and GuardCommandLine writes choices back with only what differs from
 * DefaultChoices. ParseGuardCommandLine splits a stored line with SplitCommandLine, then checks
 * the program path and the switch before parsing the rest. Folder comparisons go through
 * NormalFolder and SameText, so the case of ASCII letters, slash direction and trailing
 * backslashes never make two folders differ.
 */
#include "guard/guard_command.h"

#include "base/command_line.h"

namespace guard {

namespace {

// Only A to Z are lowered and "/" becomes "\", so "C:/X" equals "c:\x", while letters outside
// ASCII must match exactly.
wchar_t FoldCase(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return wchar_t(c - L'A' + L'a');
    if (c == L'/') return L'\\';
    return c;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

}  // namespace

bool SameFolder(const std::wstring& a, const std::wstring& b) { return SameText(NormalFolder(a), NormalFolder(b)); }

GuardChoices DefaultChoices(const std::wstring& defaultFolder) {
    GuardChoices choices;
    if (!defaultFolder.empty()) choices.folders.push_back(NormalFolder(defaultFolder));
    return choices;
}

bool IsGuardSwitch(const std::wstring& argument) { return SameText(argument, kGuardSwitch); }

// Separators go one at a time, stopping at one character or at a three-character drive root:
// "D:\\" stops at "D:\" and "D:\In\\" becomes "D:\In". A bare "D:" gains its backslash, so both
// spellings of a root compare equal.
std::wstring NormalFolder(const std::wstring& folder) {
    std::wstring normal = folder;
    while (normal.size() > 1 && (normal.back() == L'\\' || normal.back() == L'/') &&
           !(normal.size() == 3 && normal[1] == L':'))
        normal.pop_back();
    if (normal.size() == 2 && normal[1] == L':') normal += L'\\';
    return normal;
}

GuardChoices ParseGuardArguments(const std::vector<std::wstring>& arguments, const std::wstring& defaultFolder) {
    GuardChoices choices;
    bool noFolders = false;
    for (const std::wstring& argument : arguments) {
        // Skipping empty words keeps the argument[0] test below in range.
        if (argument.empty()) continue;
        if (SameText(argument, L"/nodrives")) {
            choices.scanDrives = false;
        } else if (SameText(argument, L"/nofolders")) {
            noFolders = true;
        } else if (argument[0] == L'/') {
            continue;  // a switch of a later version: its choice is not this one's
        } else {
            const std::wstring folder = NormalFolder(argument);
            bool known = false;
            // The first spelling of a folder is kept; later ones that SameFolder matches are
            // dropped.
            for (const std::wstring& kept : choices.folders) known = known || SameFolder(kept, folder);
            if (!known) choices.folders.push_back(folder);
        }
    }
    // Applied after the loop, so "/nofolders" anywhere clears folders given before or after it.
    if (noFolders) {
        choices.folders.clear();
    } else if (choices.folders.empty() && !defaultFolder.empty()) {
        choices.folders.push_back(NormalFolder(defaultFolder));
    }
    return choices;
}

// Backslashes are counted, not copied, until it is known whether a quote or the end follows.
// "D:\In" stays "D:\In" inside the quotes, but "D:\" becomes "D:\\" so the closing quote isn't
// escaped.
std::wstring QuoteArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote as well.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring GuardCommandLine(const std::wstring& programPath, const GuardChoices& choices,
                              const std::wstring& defaultFolder) {
    // The program's name is taken literally up to its closing quote (no path holds a quote).
    std::wstring line = L"\"" + programPath + L"\" " + kGuardSwitch;
    if (!choices.scanDrives) line += L" /nodrives";
    // Exact vector equality, not SameFolder: the default folder in other letter case is still
    // written out. With an empty default and no folders this returns before "/nofolders", which
    // round-trips because parsing then adds nothing.
    if (choices.folders == DefaultChoices(defaultFolder).folders) return line;
    if (choices.folders.empty()) return line + L" /nofolders";
    for (const std::wstring& folder : choices.folders) line += L" " + QuoteArgument(folder);
    return line;
}

bool StartsProgram(const std::wstring& data, const std::wstring& programPath) {
    const std::vector<std::wstring> arguments = SplitCommandLine(data);
    return !arguments.empty() && !programPath.empty() && SameText(arguments[0], programPath);
}

bool ParseGuardCommandLine(const std::wstring& data, const std::wstring& programPath,
                           const std::wstring& defaultFolder, GuardChoices& choices) {
    const std::vector<std::wstring> arguments = SplitCommandLine(data);
    // `choices` is left untouched whenever this returns false.
    if (arguments.size() < 2 || programPath.empty() || !SameText(arguments[0], programPath) ||
        !IsGuardSwitch(arguments[1]))
        return false;
    choices = ParseGuardArguments(std::vector<std::wstring>(arguments.begin() + 2, arguments.end()), defaultFolder);
    return true;
}

}  // namespace guard
