// Move-only owners of kernel handles: each closes its handle exactly once, on every path.
// The owners of GDI objects, icons, menus, image lists and windows are in base/gui_handles.h.
#pragma once

#include <windows.h>

#include <utility>

template <typename Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;
    UniqueHandle() = default;
    explicit UniqueHandle(Type h) : h_(h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, Traits::Invalid())) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, Traits::Invalid());
        }
        return *this;
    }
    Type get() const { return h_; }
    bool valid() const { return h_ != Traits::Invalid(); }
    explicit operator bool() const { return valid(); }
    void reset(Type h = Traits::Invalid()) {
        if (valid()) Traits::Close(h_);
        h_ = h;
    }
    Type release() { return std::exchange(h_, Traits::Invalid()); }

private:
    Type h_ = Traits::Invalid();
};

// Handles for which NULL means none, closed by `CloseCall` (whose result is of no use here: a
// handle that can't be closed can't be closed again either).
template <typename T, auto CloseCall>
struct NullHandleTraits {
    using Type = T;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { (void)CloseCall(h); }
};
// The same for handles whose "none" is INVALID_HANDLE_VALUE.
template <auto CloseCall>
struct InvalidHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { (void)CloseCall(h); }
};

// CreateFile and CreateToolhelp32Snapshot.
using UniqueFile = UniqueHandle<InvalidHandleTraits<::CloseHandle>>;
using UniqueSnapshot = UniqueFile;
// OpenProcess, CreateMutex, OpenProcessToken, ...
using UniqueKernelHandle = UniqueHandle<NullHandleTraits<HANDLE, ::CloseHandle>>;
using UniqueFind = UniqueHandle<InvalidHandleTraits<::FindClose>>;
using UniqueRegKey = UniqueHandle<NullHandleTraits<HKEY, ::RegCloseKey>>;
// LoadLibrary and LoadLibraryEx (base/system_library_win32.h loads the system's own).
using UniqueModule = UniqueHandle<NullHandleTraits<HMODULE, ::FreeLibrary>>;
