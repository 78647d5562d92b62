/*
 * Reads a file's identity, and changes its attributes and deletion through a handle already open,
 * so nothing is looked up by path again. The newer and ntdll entry points are found at run time
 * with GetProcAddress, so a system lacking one still runs and the call reports failure instead.
 * HandleInformation looks up its two ntdll functions once, when constructed, and every Set reuses
 * them.
 */
#include "base/file_identity_win32.h"

namespace {

std::uint64_t TimeOf(const FILETIME& time) { return std::uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

// The status block the ntdll calls fill in; nothing in it is read here.
struct IoStatus {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};

// FILE_BASIC_INFORMATION (FILE_BASIC_INFO has the same layout): times of 0 are left as they are.
struct BasicInformation {
    LARGE_INTEGER created, accessed, written, changed;
    ULONG attributes;
};
constexpr int kBasicInformation = 4;        // FileBasicInformation of NtQueryInformationFile
constexpr int kDispositionInformation = 13;  // FileDispositionInformation
constexpr int kFileBasicInfo = 0;           // FileBasicInfo of GetFileInformationByHandleEx

template <typename Fn>
Fn Find(const char* module, const char* name) {
    HMODULE loaded = ::GetModuleHandleA(module);
    return loaded ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(loaded, name))) : nullptr;
}

// The change time: GetFileInformationByHandleEx from Vista on; before, ntdll's
// NtQueryInformationFile, which every Windows NT has. Both are found at run time.
bool ChangeTime(HANDLE file, std::uint64_t& changed) {
    BasicInformation basic{};
    using ExFn = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    if (const auto ex = Find<ExFn>("kernel32.dll", "GetFileInformationByHandleEx")) {
        // A failure here falls through to the ntdll call rather than giving up.
        if (ex(file, kFileBasicInfo, &basic, sizeof basic)) {
            changed = std::uint64_t(basic.changed.QuadPart);
            return true;
        }
    }
    using QueryFn = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
    if (const auto query = Find<QueryFn>("ntdll.dll", "NtQueryInformationFile")) {
        IoStatus status{};
        // An NTSTATUS below zero is an error; zero and positive values count as success.
        if (query(file, &status, &basic, sizeof basic, kBasicInformation) >= 0) {
            changed = std::uint64_t(basic.changed.QuadPart);
            return true;
        }
    }
    return false;
}

}  // namespace

bool ReadFileIdentity(HANDLE file, FileIdentity& identity) {
    // Reset first, so that a failed call leaves the identity unknown rather than half filled.
    identity = FileIdentity();
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) return false;
    identity.volume = information.dwVolumeSerialNumber;
    // The two 32-bit halves join high first: high 1 and low 5 give 0x100000005.
    identity.index = std::uint64_t(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    identity.size = std::uint64_t(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    identity.lastWrite = TimeOf(information.ftLastWriteTime);
    // A missing change time still leaves the identity known; the comparison then skips that field.
    identity.changeKnown = ChangeTime(file, identity.changed);
    identity.known = true;
    return true;
}

HandleInformation::HandleInformation()
    : set_(Find<SetFn>("ntdll.dll", "NtSetInformationFile")), toDos_(Find<ToDosFn>("ntdll.dll", "RtlNtStatusToDosError")) {}

DWORD HandleInformation::SetAttributes(HANDLE file, DWORD attributes) {
    BasicInformation basic{};
    basic.attributes = attributes;
    return Set(file, &basic, sizeof basic, kBasicInformation);
}

DWORD HandleInformation::SetDeletion(HANDLE file, bool on) {
    BOOLEAN deleteFile = on ? 1 : 0;
    return Set(file, &deleteFile, sizeof deleteFile, kDispositionInformation);
}

DWORD HandleInformation::Set(HANDLE file, void* information, ULONG length, int kind) {
    if (!set_) return ERROR_CALL_NOT_IMPLEMENTED;
    IoStatus status{};
    const LONG result = set_(file, &status, information, length, kind);
    if (result >= 0) return ERROR_SUCCESS;
    // Without RtlNtStatusToDosError, or when it maps the failure to success, the caller still gets
    // an error: ERROR_ACCESS_DENIED.
    const ULONG error = toDos_ ? toDos_(result) : ERROR_ACCESS_DENIED;
    return error == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : DWORD(error);
}
