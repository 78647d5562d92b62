// Test helper: holds byte-range locks on a file from another process, as another program
// would. Usage: lock_holder <path> <event-name> <offset> <length> [<offset> <length> ...]
// Signals "<event-name>.ready" once the locks are held and ends on "<event-name>.release"
// (or after 60 s).
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 3) % 2 != 0) return 2;
    HANDLE file = ::CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!::LockFile(file, DWORD(std::strtoul(argv[i], nullptr, 10)), 0, DWORD(std::strtoul(argv[i + 1], nullptr, 10)), 0))
            return 4;
    }
    const std::string name = argv[2];
    HANDLE ready = ::CreateEventA(nullptr, TRUE, FALSE, (name + ".ready").c_str());
    HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, (name + ".release").c_str());
    ::SetEvent(ready);
    ::WaitForSingleObject(release, 60000);
    ::CloseHandle(file);
    return 0;
}
