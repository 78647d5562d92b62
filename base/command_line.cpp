/*
 * Splits a command line with one running index: the program's name is read first by its own rules,
 * then each later argument by the quote and backslash rules. ArgumentsText and SinglePathArgument
 * run the same name scan to find where the arguments begin, then keep the raw text rather than
 * splitting it.
 */
#include "base/command_line.h"

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

// The end of the program's name: quoted, it runs to the closing quote; otherwise to white space.
std::size_t EndOfProgramName(const std::wstring& line, std::wstring* name) {
    std::size_t at = 0;
    bool quoted = false;
    // A quote toggles quoting and is dropped from the name, and white space ends the name only
    // outside quotes, so C:\"My Dir"\x.exe y gives the name C:\My Dir\x.exe.
    for (; at < line.size(); ++at) {
        const wchar_t c = line[at];
        if (c == L'"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsSpace(c)) break;
        if (name) name->push_back(c);
    }
    return at;
}

std::size_t SkipSpaces(const std::wstring& line, std::size_t at) {
    while (at < line.size() && IsSpace(line[at])) ++at;
    return at;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
    std::vector<std::wstring> arguments;
    if (line.empty()) return arguments;
    std::wstring name;
    std::size_t at = EndOfProgramName(line, &name);
    arguments.push_back(name);

    for (;;) {
        at = SkipSpaces(line, at);
        if (at >= line.size()) break;
        std::wstring argument;
        bool quoted = false;
        while (at < line.size() && (quoted || !IsSpace(line[at]))) {
            // A run of backslashes is counted before acting, since its meaning depends on what
            // follows: 3 before a quote give one backslash and a literal quote, 3 before a letter
            // stay 3.
            if (line[at] == L'\\') {
                std::size_t slashes = 0;
                while (at < line.size() && line[at] == L'\\') {
                    ++slashes;
                    ++at;
                }
                if (at < line.size() && line[at] == L'"') {
                    argument.append(slashes / 2, L'\\');
                    if (slashes % 2 == 1) {
                        argument.push_back(L'"');
                        ++at;
                    }
                    // An even count leaves the quote to act below.
                } else {
                    argument.append(slashes, L'\\');
                }
                continue;
            }
            if (line[at] == L'"') {
                if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
                    argument.push_back(L'"');  // "" inside quotes
                    at += 2;
                    continue;
                }
                quoted = !quoted;
                ++at;
                continue;
            }
            argument.push_back(line[at++]);
        }
        arguments.push_back(argument);
    }
    return arguments;
}

std::wstring ArgumentsText(const std::wstring& line) {
    std::size_t begin = SkipSpaces(line, EndOfProgramName(line, nullptr));
    std::size_t end = line.size();
    while (end > begin && IsSpace(line[end - 1])) --end;
    return line.substr(begin, end - begin);
}

std::wstring SinglePathArgument(const std::wstring& line) {
    const std::wstring text = ArgumentsText(line);
    // Without a leading quote the text comes back whole, inner spaces included; with a leading
    // quote and no closing one, everything after that quote comes back.
    if (text.empty() || text[0] != L'"') return text;
    const std::size_t close = text.find(L'"', 1);
    return text.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
}
