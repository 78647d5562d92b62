#include "remedies/process_walk.h"

#include "base/text.h"

namespace {

constexpr std::uint32_t kPathBuffer = 260;
// The pause after each examined process, which keeps a scan from loading the machine.
constexpr std::uint32_t kPauseMilliseconds = 10;

}  // namespace

std::string LongPathWith(const std::string& path, const LongPathCall& call) {
    std::string buffer(kPathBuffer, '\0');
    std::uint32_t length = call(path.c_str(), &buffer[0], kPathBuffer);
    if (length > kPathBuffer) {
        buffer.assign(length, '\0');
        length = call(path.c_str(), &buffer[0], length);
    }
    // Failed: the buffer as it was before the call, whatever the call may have written into it.
    if (length == 0) return std::string(buffer.size(), '\0');
    // A path that grew between the two calls leaves the buffer as it was; never read past it.
    if (length > buffer.size()) return buffer;
    buffer.resize(length);
    return buffer;
}

namespace {

// The walk of ForEachExaminableProcess, with the executable's path read by `read` (ANSI or wide).
template <typename Text, typename Read, typename Visit>
void ForEachExaminable(ProcessSystem& system, Read read, Visit visit) {
    const std::unique_ptr<ProcessSnapshot> all = system.Snapshot(0);
    std::uint32_t processId = 0;
    // An unusable system snapshot makes the first call fail, and nothing is examined.
    for (bool more = all->FirstProcess(processId); more; more = all->NextProcess(processId)) {
        if (processId == 0) continue;
        const std::unique_ptr<ProcessSnapshot> own = system.Snapshot(processId);
        if (!own->IsOpen()) continue;  // e.g. a process Windows doesn't let us inspect
        Text exePath;
        if (!read(*own, exePath)) continue;
        visit(processId, exePath.substr(0, exePath.find(typename Text::value_type(0))));
    }
}

}  // namespace

void ForEachExaminableProcess(ProcessSystem& system,
                              const std::function<void(std::uint32_t processId, const std::string& exePath)>& visit) {
    ForEachExaminable<std::string>(
        system, [](ProcessSnapshot& own, std::string& exePath) { return own.FirstModule(exePath); }, visit);
}

void ScanProcesses(ProcessSystem& system, bool showProgress, const MemoryScanSteps& steps,
                   std::int32_t& processesScanned) {
    ForEachExaminableProcess(system, [&](std::uint32_t processId, const std::string& exePath) {
        steps.letMessagesRun();
        steps.sleep(kPauseMilliseconds);
        if (showProgress) {
            const std::string shown = steps.longPath(exePath);
            if (steps.showCurrentItem) steps.showCurrentItem(shown);
            ++processesScanned;
        }
        if (steps.findSignature(exePath)) system.EndProcess(processId);
    });
}

void EndProcessesStartedFrom(ProcessSystem& system, const std::string& path) {
    ForEachExaminableProcess(system, [&](std::uint32_t processId, const std::string& exePath) {
        if (exePath == path) system.EndProcess(processId);
    });
}

void EndProcessesStartedFrom(ProcessSystem& system, const std::wstring& path) {
    ForEachExaminable<std::wstring>(
        system, [](ProcessSnapshot& own, std::wstring& exePath) { return own.FirstModuleWide(exePath); },
        [&](std::uint32_t processId, const std::wstring& exePath) {
            if (exePath == path) system.EndProcess(processId);
        });
}
