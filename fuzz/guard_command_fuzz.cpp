// Fuzz target for the guard's command line (the Run value's text, which anything may have
// written): any text is read without fault, and choices read from it come back unchanged from
// the command line made of them. Every argument survives its quoting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "guard/guard_command.h"

namespace {

const std::wstring kProgram = L"C:\\Program Files\\Ovan\\ovanantimal.exe";
const std::wstring kDownloads = L"C:\\Users\\Ann\\Downloads";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text += wchar_t(data[i] | data[i + 1] << 8);

    guard::GuardChoices choices;
    const std::wstring line = std::wstring(L"\"") + kProgram + L"\" " + text;
    if (guard::ParseGuardCommandLine(line, kProgram, kDownloads, choices)) {
        guard::GuardChoices again;
        const std::wstring made = guard::GuardCommandLine(kProgram, choices, kDownloads);
        if (!guard::ParseGuardCommandLine(made, kProgram, kDownloads, again) || again != choices) std::abort();
    }
    (void)guard::ParseGuardCommandLine(text, kProgram, kDownloads, choices);
    (void)guard::StartsProgram(text, kProgram);

    const std::vector<std::wstring> arguments = SplitCommandLine(L"x " + guard::QuoteArgument(text));
    if (arguments.size() != 2 || arguments[1] != text) std::abort();
    return 0;
}
