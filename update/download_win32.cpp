/*
 * Fetches one whole update file into memory, either by reading a folder path with ReadFile or by
 * downloading a URL through WinINet functions looked up in wininet.dll anew for each web fetch.
 * FetchFile clears the buffer and picks one of the two readers. Both readers pass each chunk
 * through Append, which enforces the size limit, copies to the optional file and reports progress.
 * Both also consult a Clock that measures the total time and the time since the last data against
 * the limits of the Fetch. Every failure returns false with a reason meant for people, and WinINet
 * codes are translated through the module's own message table.
 */
#include "update/download_win32.h"

#include <wininet.h>

#include <new>

#include "base/handles.h"
#include "base/long_path.h"
#include "base/system_library_win32.h"

namespace update {

namespace {

// Size of each ReadFile request for folder sources; the web reader uses a smaller buffer because
// it reads only what has already arrived.
constexpr std::size_t kChunk = 256 * 1024;

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += (c > 0 && c < 128) ? char(c) : '?';
    return out;
}

// Tells the time and the limits of one fetch.
class Clock {
public:
    // Both marks start at construction, so the stall limit counts from the start until Arrived
    // moves last_. The unsigned DWORD subtractions below still give the right elapsed time across
    // one wrap of GetTickCount.
    explicit Clock(const Fetch& fetch) : fetch_(fetch), start_(::GetTickCount()), last_(start_) {}
    void Arrived() { last_ = ::GetTickCount(); }
    // True when the wait for data came to the stall limit (some stacks end the read there
    // without an error).
    bool Stalled() const { return ::GetTickCount() - last_ + 100 >= fetch_.stallMilliseconds; }
    // Empty while within the limits, else the reason.
    std::string Exceeded() const {
        // The total limit is checked first, so when both limits have passed the reason names the
        // total; for example totalMilliseconds 1800000 gives "the time limit of 1800 s ran out".
        const DWORD now = ::GetTickCount();
        if (now - start_ > fetch_.totalMilliseconds)
            return "the time limit of " + std::to_string(fetch_.totalMilliseconds / 1000) + " s ran out";
        if (now - last_ > fetch_.stallMilliseconds)
            return "no data came for " + std::to_string(fetch_.stallMilliseconds / 1000) + " s";
        return std::string();
    }

private:
    // A reference: the Clock must not outlive the Fetch it was built from.
    const Fetch& fetch_;
    DWORD start_, last_;
};

// The reason of a file beyond the limit.
std::string TooLarge(const Fetch& fetch) {
    const std::uint64_t limit = fetch.limit;
    // Whole mebibytes are shown in MiB. A limit of 3145728 gives "3 MiB", while 3000000 is no
    // multiple of 1048576 and stays "3000000 bytes".
    const std::string size = limit >= 1024 * 1024 && limit % (1024 * 1024) == 0 ? std::to_string(limit >> 20) + " MiB"
                                                                                : std::to_string(limit) + " bytes";
    return "the file is larger than " + size + ": refused";
}

// Adds one chunk to the buffer, then to the copy file, then reports progress; false with a reason
// stops the fetch. The check is written as size > limit - bytes.size() so it cannot overflow,
// which holds because bytes never grows past the limit. For example, with a limit of 100 and 90
// bytes held, a chunk of 20 is refused since 20 > 10. total only goes to the progress callback,
// and it is 0 when the length is unknown.
bool Append(const Fetch& fetch, const char* data, std::size_t size, std::string& bytes, std::uint64_t total,
            std::string& reason) {
    if (size > fetch.limit - bytes.size()) return reason = TooLarge(fetch), false;
    try {
        bytes.append(data, size);
    } catch (const std::bad_alloc&) {
        return reason = "it does not fit in memory", false;
    }
    // The copy is written only after the append to memory succeeded, and a short write counts as a
    // failure.
    if (fetch.copy) {
        DWORD written = 0;
        if (!::WriteFile(fetch.copy, data, DWORD(size), &written, nullptr) || written != size)
            return reason = "the temporary file could not be written: " + ErrorText(::GetLastError()), false;
    }
    if (fetch.progress) fetch.progress(bytes.size(), total);
    return true;
}

// Reads a local or UNC file. The size is taken first so that an oversized file is refused before
// any read and the buffer is reserved once; FILE_SHARE_READ lets others read the file, but not
// write it, while it is open.
bool FetchFromFolder(const std::wstring& path, const Fetch& fetch, std::string& bytes, std::string& reason) {
    const UniqueFile file(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return reason = Narrow(path) + ": " + ErrorText(::GetLastError()), false;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return reason = Narrow(path) + ": " + ErrorText(::GetLastError()), false;
    const std::uint64_t total = std::uint64_t(size.QuadPart);
    if (total > fetch.limit) return reason = Narrow(path) + ": " + TooLarge(fetch), false;
    try {
        // A failed reservation becomes a reason instead of an escaping exception.
        bytes.reserve(std::size_t(total));
    } catch (const std::bad_alloc&) {
        return reason = "it does not fit in memory", false;
    }
    Clock clock(fetch);
    std::string chunk(kChunk, '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), &chunk[0], DWORD(chunk.size()), &got, nullptr))
            return reason = Narrow(path) + ": " + ErrorText(::GetLastError()), false;
        // A successful read of zero bytes is the end of the file.
        if (got == 0) break;
        clock.Arrived();
        if (!Append(fetch, chunk.data(), got, bytes, total, reason)) return false;
        // The limits are checked after each chunk, so a slow share is stopped at the first chunk
        // that comes after its limit has passed.
        const std::string late = clock.Exceeded();
        if (!late.empty()) return reason = late, false;
    }
    // A file that grew or shrank between GetFileSizeEx and the last read ends with a different
    // count and is refused rather than returned partly.
    if (bytes.size() != total)
        return reason = Narrow(path) + ": the file changed while it was read", false;
    return true;
}

// WinINet, loaded when a web source is used: the programs start without it.
struct WinInet {
    // Function pointers filled by Load from the module this struct holds. In FetchFromWeb the
    // InternetHandle objects are declared after it, so they are closed before the module is freed.
    decltype(&::InternetOpenW) open = nullptr;
    decltype(&::InternetOpenUrlW) openUrl = nullptr;
    decltype(&::InternetSetOptionW) setOption = nullptr;
    decltype(&::HttpQueryInfoW) query = nullptr;
    decltype(&::InternetReadFile) read = nullptr;
    decltype(&::InternetQueryDataAvailable) available = nullptr;
    decltype(&::InternetCloseHandle) close = nullptr;
    UniqueModule module;

    // Loads the DLL and looks up all seven functions. If any one is missing the whole load fails,
    // and FetchFromWeb then returns before calling any pointer.
    bool Load() {
        module = LoadSystemLibrary("wininet.dll");
        open = SystemFunction<decltype(open)>(module, "InternetOpenW");
        openUrl = SystemFunction<decltype(openUrl)>(module, "InternetOpenUrlW");
        setOption = SystemFunction<decltype(setOption)>(module, "InternetSetOptionW");
        query = SystemFunction<decltype(query)>(module, "HttpQueryInfoW");
        read = SystemFunction<decltype(read)>(module, "InternetReadFile");
        close = SystemFunction<decltype(close)>(module, "InternetCloseHandle");
        available = SystemFunction<decltype(available)>(module, "InternetQueryDataAvailable");
        return open && openUrl && setOption && query && read && close && available;
    }
};

// Closes a WinINet handle through the loaded close function; it keeps a reference to the WinInet,
// which must outlive it.
class InternetHandle {
public:
    InternetHandle(const WinInet& net, HINTERNET handle) : net_(net), handle_(handle) {}
    ~InternetHandle() {
        if (handle_) (void)net_.close(handle_);  // nothing to do about a handle that won't close
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    const WinInet& net_;
    HINTERNET handle_;
};

// WinINet's errors have their texts in wininet.dll, not in the system's table.
std::string InternetErrorText(const WinInet& net, DWORD error) {
    // The commonest connection failures get short texts of their own; other codes are looked up in
    // the message table of the loaded module.
    switch (error) {
        case ERROR_INTERNET_CANNOT_CONNECT: return "the server cannot be reached";
        case ERROR_INTERNET_NAME_NOT_RESOLVED: return "the server's name is unknown";
        case ERROR_INTERNET_TIMEOUT: return "the server did not answer in time";
        case ERROR_INTERNET_CONNECTION_ABORTED:
        case ERROR_INTERNET_CONNECTION_RESET: return "the connection broke off";
        default: break;
    }
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          net.module.get(), error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length && text ? std::string(text, length) : std::string();
    if (text) (void)::LocalFree(text);  // a leak of a few bytes at worst
    // Trailing line breaks, spaces and full stops are cut so that the text fits inside a longer
    // sentence; an empty lookup falls back to the system table through ErrorText.
    while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' ' || result.back() == '.'))
        result.pop_back();
    return result.empty() ? ErrorText(error) : result;
}

// Downloads a URL through a fresh WinINet session that uses the system's proxy settings. When the
// server announces a length, it is checked against the limit before reading and against the bytes
// received afterwards.
bool FetchFromWeb(const std::wstring& url, const Fetch& fetch, std::string& bytes, std::string& reason) {
    WinInet net;
    if (!net.Load()) return reason = "this Windows has no WinINet (wininet.dll) for web sources", false;
    const InternetHandle session(net, net.open(L"Ovan Antimalware", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session) return reason = "the Internet functions could not start: " + ErrorText(::GetLastError()), false;
    // The stall limit, in milliseconds, serves as each WinINet timeout; a failed setOption is
    // ignored.
    DWORD timeout = fetch.stallMilliseconds;
    // Without these WinINet's own limits apply; the clock below still holds the total.
    (void)net.setOption(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    (void)net.setOption(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    (void)net.setOption(session.get(), INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);
    // Each request goes to the server: nothing is read from or written to the cache, no dialog is
    // shown and no cookies are used.
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                        INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES;
    // From the request on: a stack may wait for much of the answer before it returns the handle.
    Clock clock(fetch);
    const InternetHandle request(net, net.openUrl(session.get(), url.c_str(), nullptr, 0, flags, 0));
    if (!request) {
        const DWORD error = ::GetLastError();
        return reason = Narrow(url) + ": " + InternetErrorText(net, error), false;
    }
    // Some stacks take the limit of waiting for data only from the request itself.
    (void)net.setOption(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);  // as above
    DWORD status = 0, length = sizeof status;
    // The status is checked only when the address starts with "http" or "HTTP". A failed query is
    // not an error, and any code other than 200 is refused.
    if (url.compare(0, 4, L"http") == 0 || url.compare(0, 4, L"HTTP") == 0) {
        if (net.query(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr) &&
            status != 200)
            return reason = Narrow(url) + ": the server answered " + std::to_string(status), false;
    }
    // The announced length as text: a number beyond 32 bits is refused too, not cut short.
    wchar_t lengthText[40] = L"";
    // Room for 39 characters: one wchar_t is kept back so the array stays terminated.
    length = sizeof lengthText - sizeof(wchar_t);
    bool known = net.query(request.get(), HTTP_QUERY_CONTENT_LENGTH, lengthText, &length, nullptr) != FALSE &&
                 lengthText[0] != L'\0';
    std::uint64_t total = 0;
    bool beyond = false;
    // Digits are added while they fit in 64 bits; once the next step could overflow, beyond is set
    // and the rest is only scanned. For example, "1048576" gives 1048576, while "12a" marks the
    // length unknown and the 12 gathered so far is reset to 0.
    for (const wchar_t* c = lengthText; known && *c; ++c) {
        if (*c < L'0' || *c > L'9') {
            known = false;  // no number: the length is found while reading
        } else if (total > (std::uint64_t(-1) - 9) / 10) {
            beyond = true;
        } else {
            total = total * 10 + std::uint64_t(*c - L'0');
        }
    }
    if (!known) total = 0;
    if (known && (beyond || total > fetch.limit)) return reason = Narrow(url) + ": " + TooLarge(fetch), false;

    // 16 KiB per read, smaller than the folder chunk because each read is capped at what is ready.
    std::string chunk(16 * 1024, '\0');
    for (;;) {
        // Only what has arrived is read: a read of more waits until it all comes (or the server
        // ends), and the progress and the limits would wait with it.
        DWORD ready = 0, got = 0;
        // A failed availability query counts as a stall when WinINet reports its timeout or the
        // Clock shows the wait reached the stall limit; anything else is a broken download,
        // reported with its byte count.
        if (!net.available(request.get(), &ready, 0, 0)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_INTERNET_TIMEOUT || clock.Stalled())
                return reason = "no data came for " + std::to_string(fetch.stallMilliseconds / 1000) + " s", false;
            return reason = "the download broke off after " + std::to_string(bytes.size()) + " bytes: " +
                            InternetErrorText(net, error),
                   false;
        }
        // Nothing available after a successful query is the end of the answer.
        if (ready == 0) break;
        // The read is capped at both the ready count and the buffer size, so it does not wait for
        // more data.
        if (!net.read(request.get(), &chunk[0], ready < chunk.size() ? ready : DWORD(chunk.size()), &got)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_INTERNET_TIMEOUT)
                return reason = "no data came for " + std::to_string(fetch.stallMilliseconds / 1000) + " s", false;
            return reason = "the download broke off after " + std::to_string(bytes.size()) + " bytes: " +
                            InternetErrorText(net, error),
                   false;
        }
        if (got == 0) break;
        clock.Arrived();
        if (!Append(fetch, chunk.data(), got, bytes, total, reason)) return false;
        const std::string late = clock.Exceeded();
        if (!late.empty()) return reason = late, false;
    }
    // With a known length, a short answer is called a stall when the last data came at least the
    // stall limit ago, and an early end otherwise. Unknown lengths skip both checks, so whatever
    // arrived is accepted.
    if (known && bytes.size() != total && clock.Stalled())
        return reason = "no data came for " + std::to_string(fetch.stallMilliseconds / 1000) + " s (" +
                        std::to_string(bytes.size()) + " of " + std::to_string(total) + " bytes)",
               false;
    if (known && bytes.size() != total)
        return reason = "the download ended early (" + std::to_string(bytes.size()) + " of " + std::to_string(total) +
                        " bytes)",
               false;
    return true;
}

}  // namespace

// Asks the system for the message of a Win32 code. FormatMessage allocates the text, which is
// copied and then freed. Trailing CR, LF, spaces and full stops are cut, and a code with no
// message becomes "error 12345" with its number.
std::string ErrorText(DWORD error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length && text ? std::string(text, length) : std::string();
    if (text) (void)::LocalFree(text);  // a leak of a few bytes at worst
    while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' ' ||
                               result.back() == '.'))
        result.pop_back();
    return result.empty() ? "error " + std::to_string(error) : result;
}

// Clears bytes first so that neither reader appends to earlier content, then dispatches on web;
// after a failure bytes may still hold part of the file.
bool FetchFile(bool web, const std::wstring& address, const Fetch& fetch, std::string& bytes, std::string& reason) {
    bytes.clear();
    return web ? FetchFromWeb(address, fetch, bytes, reason) : FetchFromFolder(address, fetch, bytes, reason);
}

}  // namespace update
