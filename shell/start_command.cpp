/*
 * Turns the command line into a StartCommand, makes handed-over paths full, and packs or unpacks
 * the NUL-separated block sent to a running copy. ParseStartCommand splits arguments with
 * PathArguments, tests the first against the switches and otherwise keeps them all as paths.
 * ResolvePath splits a path into its root (RootOf) and the rest, which Normalised rebuilds without
 * "." and ".." parts.
 */
#include "shell/start_command.h"

#include "base/command_line.h"

namespace shell {

namespace {

// Only `text` is lowered, and only A to Z; `name` is compared as it stands, so every name passed
// must already be lower case.
bool SameSwitch(const std::wstring& text, const wchar_t* name) {
    const std::wstring wanted = name;
    if (text.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
        if (c != wanted[i]) return false;
    }
    return true;
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

// The arguments as paths: white space outside quotes separates, quotes are taken out, nothing
// escapes (no Windows name holds a quote).
std::vector<std::wstring> PathArguments(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    std::wstring piece;
    // `any` marks a begun piece, so a lone pair of quotes still yields an empty piece while runs
    // of spaces yield none: a "b c" gives a and b c.
    bool quoted = false, any = false;
    for (wchar_t c : text) {
        if (c == L'"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && IsSpace(c)) {
            if (any) pieces.push_back(piece);
            piece.clear();
            any = false;
        } else {
            piece += c;
            any = true;
        }
    }
    if (any) pieces.push_back(piece);
    return pieces;
}

// "C:" alone names the drive's current folder; Explorer means the drive.
std::wstring DriveRoot(std::wstring path) {
    // Only the bare two-character form changes: "D:" becomes "D:\", while "D:x" and "D:\" stay.
    if (path.size() == 2 && path[1] == L':') path += L'\\';
    return path;
}

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
wchar_t Upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c; }

// The root of a full path: "C:" or "\\server\share"; empty when it has none.
std::wstring RootOf(const std::wstring& path) {
    if (path.size() >= 2 && IsLetter(path[0]) && path[1] == L':') return path.substr(0, 2);
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        const std::size_t server = path.find(L'\\', 2);
        // With no backslash after the server the whole path is the root; otherwise it runs to the
        // share's closing backslash or the end: \\server\share\x gives \\server\share.
        if (server == std::wstring::npos) return path;
        const std::size_t share = path.find(L'\\', server + 1);
        return path.substr(0, share);
    }
    return std::wstring();
}

// `root` followed by the parts of `rest` with "." and ".." taken out; a trailing backslash stays.
std::wstring Normalised(const std::wstring& root, const std::wstring& rest) {
    const bool trailing = !rest.empty() && rest.back() == L'\\';
    std::vector<std::wstring> parts;
    // The loop runs once with begin equal to the size so the last part is taken; empty parts from
    // doubled backslashes drop out. C: with \a\.\b\..\c gives C:\a\c; a ".." with nothing left is
    // ignored, so the root is never left, and no parts at all still yield C:\.
    for (std::size_t begin = 0; begin <= rest.size();) {
        std::size_t end = rest.find(L'\\', begin);
        if (end == std::wstring::npos) end = rest.size();
        const std::wstring part = rest.substr(begin, end - begin);
        if (part == L"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    std::wstring path = root;
    for (const std::wstring& part : parts) path += L'\\' + part;
    if (parts.empty() || trailing) path += L'\\';
    return path;
}

}  // namespace

std::wstring ResolvePath(const std::wstring& folder, const std::wstring& given) {
    std::wstring path = given;
    // Tested before the slashes turn, so an extended path keeps every character; the test after
    // the turn also catches //?/ and //./ forms.
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0) return path;
    const std::wstring base = folder;
    const std::wstring baseRoot = RootOf(base);
    // Already full.
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        const std::wstring root = RootOf(path);
        return Normalised(root, path.substr(root.size()));
    }
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == L':' && path[2] == L'\\')
        return Normalised(path.substr(0, 2), path.substr(2));
    // On a drive, relative to its current folder: this one's when `folder` lies there.
    if (path.size() >= 2 && IsLetter(path[0]) && path[1] == L':') {
        const std::wstring drive = std::wstring(1, Upper(path[0])) + L":";
        const bool sameDrive = baseRoot.size() == 2 && Upper(baseRoot[0]) == drive[0];
        // Folder C:\work with c:x gives C:\work\x; with d:x it gives D:\x, the drive's root.
        return Normalised(drive, (sameDrive ? base.substr(2) : std::wstring()) + L'\\' + path.substr(2));
    }
    if (baseRoot.empty()) return path;  // nothing to resolve against
    // From the root of the folder's drive or share.
    if (!path.empty() && path[0] == L'\\') return Normalised(baseRoot, path);
    // Folder C:\work with ..\x gives C:\x.
    return Normalised(baseRoot, base.substr(baseRoot.size()) + L'\\' + path);
}

StartCommand ParseStartCommand(const std::wstring& commandLine, const std::function<bool(const std::wstring&)>& exists) {
    StartCommand command;
    const std::wstring text = ArgumentsText(commandLine);
    const std::vector<std::wstring> arguments = PathArguments(text);
    if (arguments.empty()) return command;
    if (SameSwitch(arguments[0], L"/guard")) {
        command.action = StartAction::Guard;
        command.guardArguments.assign(arguments.begin() + 1, arguments.end());
        return command;
    }
    const bool registers = SameSwitch(arguments[0], L"/register"), unregisters = SameSwitch(arguments[0], L"/unregister");
    if (registers || unregisters) {
        bool onlyQuiet = true;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (SameSwitch(arguments[i], L"--quiet") || SameSwitch(arguments[i], L"/quiet")) {
                command.quiet = true;
            } else {
                onlyQuiet = false;
            }
        }
        // Any other argument after /register or /unregister makes the line a scan, with the switch
        // kept as a path.
        if (onlyQuiet) {
            command.action = registers ? StartAction::Register : StartAction::Unregister;
            return command;
        }
    }
    command.action = StartAction::ScanPath;
    std::vector<std::wstring> paths = arguments;
    // One unquoted path with spaces, typed by hand: as a whole it is there, its pieces are not.
    if (paths.size() > 1 && exists && text.find(L'"') == std::wstring::npos) {
        bool allThere = true;
        for (const std::wstring& p : paths) allThere = allThere && exists(DriveRoot(p));
        // C:\My Files typed unquoted splits into C:\My and Files; when either is missing and the
        // whole text exists, the text stays one path.
        if (!allThere && exists(text)) paths.assign(1, text);
    }
    for (std::wstring& p : paths) command.paths.push_back(DriveRoot(p));
    // Never empty: arguments held at least one entry.
    command.path = command.paths.front();
    return command;
}

std::wstring PathsBlock(const std::wstring& folder, const std::vector<std::wstring>& paths) {
    std::wstring block = folder;
    // Folder C:\w with paths a and b gives C:\w, NUL, a, NUL, b, NUL.
    block += L'\0';
    for (const std::wstring& path : paths) {
        block += path;
        block += L'\0';
    }
    return block;
}

bool ReadPathsBlock(const std::wstring& block, std::wstring& folder, std::vector<std::wstring>& paths) {
    // The final NUL makes every find in the loop succeed, so each piece ends at a NUL.
    if (block.empty() || block.back() != L'\0') return false;
    std::vector<std::wstring> pieces;
    for (std::size_t begin = 0; begin < block.size();) {
        const std::size_t end = block.find(L'\0', begin);
        pieces.push_back(block.substr(begin, end - begin));
        begin = end + 1;
    }
    // The folder may be empty, but an empty path, from two NULs in a row, rejects the whole block.
    if (pieces.size() < 2) return false;
    folder = pieces.front();
    paths.assign(pieces.begin() + 1, pieces.end());
    for (const std::wstring& path : paths)
        if (path.empty()) return false;
    return true;
}

}  // namespace shell
