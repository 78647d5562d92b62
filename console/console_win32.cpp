/*
 * Win32 side of the console scanner: buffered standard output and error, the Ctrl+C flag, the host
 * callbacks ConsoleScan uses, and helpers that turn a typed path into a full, long-named one or
 * read a whole file. Lines collect in ConsoleStream and go out in blocks. Out and Err each flush
 * the other stream first, so lines keep their relative order, and StopPressed doubles as a timer
 * that pushes out output older than half a second. A real console is written as UTF-16, while a
 * redirected stream gets UTF-8 bytes.
 */
#include "console/console_win32.h"

#include <atomic>

#include "base/file_delete.h"
#include "base/file_read.h"
#include "base/handles.h"
#include "base/long_path.h"
#include "console/utf8.h"
#include "remedies/document_repair.h"
#include "remedies/memory_scan.h"

namespace console {

namespace {

// Pending text that reaches this many wide characters is flushed at once.
constexpr std::size_t kBlock = 16 * 1024;

// Set by the console's control thread, read by the walk: the handler is a plain function, so
// this one flag lives at file scope.
std::atomic<bool> stopKeysPressed{false};

// The first Ctrl+C or Ctrl+Break sets the flag and is handled, so the walk can stop after its
// current file; the second finds the flag already set and falls through to the default.
BOOL WINAPI OnControlKey(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;  // closing, log-off: the default
    // The second press: the default, which ends the program at once.
    if (stopKeysPressed.exchange(true)) return FALSE;
    return TRUE;
}

// WriteFile may write less than asked, so the loop advances by what was written, in chunks of at
// most 1 MiB so the count fits a DWORD; zero written counts as failure, so the loop cannot spin
// without progress.
bool WriteAllBytes(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(size < (1u << 20) ? size : (1u << 20));
        if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

ConsoleStream::ConsoleStream(DWORD which) : handle_(::GetStdHandle(which)) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a redirected or piped stream is treated
    // as a byte stream.
    console_ = handle_ && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode);
}

void ConsoleStream::WriteLine(const std::wstring& line) {
    // The age is taken at the first pending line, so FlushOlderThan measures how long the oldest
    // line has waited.
    if (pending_.empty()) pendingSince_ = ::GetTickCount();
    pending_ += line;
    pending_ += L"\r\n";
    if (pending_.size() >= kBlock) Flush();
}

void ConsoleStream::Flush() {
    if (pending_.empty()) return;
    // After one failure the stream drops all further output instead of trying again.
    if (!handle_ || handle_ == INVALID_HANDLE_VALUE || failed_) {
        pending_.clear();  // no stream to write to, or one that failed already
        return;
    }
    bool written = true;
    if (console_) {
        const wchar_t* data = pending_.data();
        std::size_t left = pending_.size();
        while (left > 0) {
            DWORD done = 0;
            // At most 8192 characters per call; done can be smaller, and data advances by it.
            const DWORD chunk = DWORD(left < 8192 ? left : 8192);
            if (!::WriteConsoleW(handle_, data, chunk, &done, nullptr) || done == 0) {
                written = false;
                break;
            }
            data += done;
            left -= done;
        }
    } else {
        const std::string bytes = ToUtf8(pending_);
        written = WriteAllBytes(handle_, bytes.data(), bytes.size());
    }
    if (!written) {
        failed_ = true;
        error_ = ::GetLastError();
        // Ensures error_ is nonzero even when the failed write left no error code.
        if (error_ == 0) error_ = ERROR_WRITE_FAULT;
    }
    // Cleared whether the write succeeded or not.
    pending_.clear();
}

void ConsoleStream::FlushOlderThan(DWORD milliseconds) {
    // Unsigned subtraction keeps the age right across the wrap of the tick count.
    if (!pending_.empty() && ::GetTickCount() - pendingSince_ >= milliseconds) Flush();
}

void CatchStopKeys() { (void)::SetConsoleCtrlHandler(OnControlKey, TRUE); }  // without a console nothing to catch

bool StopKeysPressed() { return stopKeysPressed; }

void Win32ConsoleHost::Out(const std::wstring& line) {
    // Pending error lines go out before the next output line, so both streams keep their order on
    // a shared console.
    err_.Flush();
    out_.WriteLine(line);
}

void Win32ConsoleHost::Err(const std::wstring& line) {
    out_.Flush();
    // Each error line carries the program prefix and is flushed at once, after any pending output.
    err_.WriteLine(L"ovanscan: " + line);
    err_.Flush();
}

bool Win32ConsoleHost::StopPressed() {
    // The walk asks this often, so buffered output older than 500 ms reaches the screen here.
    out_.FlushOlderThan(500);
    return StopKeysPressed();
}

void Win32ConsoleHost::Flush() {
    out_.Flush();
    err_.Flush();
}

PathKind Win32ConsoleHost::Kind(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
    // Any failure to read the attributes counts as missing, whatever the error.
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

void Win32ConsoleHost::EndProcessByFile(const std::wstring& path) { ::EndProcessByFile(path); }

void Win32ConsoleHost::RepairDocument(std::wstring& path, const std::string& family) { ::RepairDocument(path, family); }

std::wstring Win32ConsoleHost::UnreadableReason(const std::wstring& path) {
    const UniqueFile file = OpenForReading(path);
    if (!file) return ErrorText(::GetLastError());
    // Opening is tried again: its error, if any, is the reason; if the file opens, the failure is
    // put down to reading a sampled byte.
    return L"a sampled byte could not be read";
}

bool Win32ConsoleHost::Remove(const std::wstring& path, std::wstring& reason) {
    if (ForceDeleteFile(path)) return true;
    reason = ErrorText(::GetLastError());
    return false;
}

std::wstring Win32ConsoleHost::ErrorReason(std::uint32_t error) { return ErrorText(error); }

std::wstring ErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer) (void)::LocalFree(buffer);  // nothing to do if the system can't take it back
    // Trailing line ends, spaces and periods are stripped from the system text; a code with no
    // text becomes "error N".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty()) text = L"error " + Decimal(error);
    return text;
}

std::wstring FullPath(const std::wstring& path) {
    if (path.empty()) return path;
    // The first call returns the size needed, terminator included. A second result of zero or at
    // least that size leaves the input as given.
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

std::wstring TargetPath(const std::wstring& path) {
    std::wstring full = FullPath(path);
    if (full.empty()) return full;
    // Short names made long: in the ordinary form, which every system takes, and in the extended
    // form (no length limit) when that fails.
    for (const std::wstring& form : {full, ExtendedPath(full)}) {
        const DWORD needed = ::GetLongPathNameW(form.c_str(), nullptr, 0);
        // If this form fails, the next is tried; if both fail, full stays as GetFullPathNameW gave
        // it.
        if (needed == 0) continue;
        std::wstring longer(needed, L'\0');
        const DWORD length = ::GetLongPathNameW(form.c_str(), &longer[0], needed);
        if (length == 0 || length >= needed) continue;
        longer.resize(length);
        full = OrdinaryPath(longer);
        break;
    }
    // "D:\Data\" is the folder D:\Data; "D:\" stays the drive's root.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    // The last name as the listing gives it: any case in which it was typed, by the system's rules.
    const std::size_t slash = full.find_last_of(L'\\');
    // Only when a final name exists and holds no wildcard, which FindFirstFileW would expand. A
    // typed "C:\Data\REPORT.DOC" becomes "C:\Data\" plus the name as the listing spells it.
    if (slash != std::wstring::npos && slash + 1 < full.size() && full.find_first_of(L"*?", slash) == std::wstring::npos) {
        WIN32_FIND_DATAW data;
        UniqueFind find(::FindFirstFileW(ExtendedPath(full).c_str(), &data));
        if (find) {
            const std::wstring name(data.cFileName);
            if (!name.empty() && name != L"." && name != L"..") full = full.substr(0, slash + 1) + name;
        }
    }
    return full;
}

bool ReadWholeFile(const std::wstring& path, std::string& text, std::wstring& reason) {
    const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
    // Attributes that cannot be read are left to the open call, which reports its own error.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = L"a folder, not a file";
        return false;
    }
    const UniqueFile file = OpenForReading(path, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file) {
        reason = ErrorText(::GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    // A failed size query is refused, as is any size of 0xFFFFFFFF bytes or more, and both are
    // reported as too large.
    if (!::GetFileSizeEx(file.get(), &size) || static_cast<unsigned long long>(size.QuadPart) >= 0xFFFFFFFFull) {
        reason = L"too large";
        return false;
    }
    text.resize(std::size_t(size.QuadPart));
    std::size_t got = 0;
    if (!text.empty() && !ReadUpTo(file.get(), &text[0], text.size(), got)) {
        reason = ErrorText(::GetLastError());
        return false;
    }
    // Trimmed to the bytes actually read, which can be fewer than the size taken earlier.
    text.resize(got);
    return true;
}

}  // namespace console
