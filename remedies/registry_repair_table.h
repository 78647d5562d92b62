// The registry settings that registry repair puts back, as data: policy values that switch off
// system tools, the open commands of the executable file types, and Explorer's view of hidden
// files.
#pragma once

#include <cstdint>

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine };

enum class RegAction { WriteDword, WriteString, DeleteValue };

struct RegistryRepairRow {
    RegRoot root;
    const char* key;        // passed to the registry exactly as written (trailing backslashes too)
    const char* valueName;  // "" is the key's default value
    RegAction action;
    std::uint32_t number;   // WriteDword only
    const char* text;       // WriteString only
};

// Runs the file itself with its arguments: "%1" in double quotes, then %*.
extern const char kOpenCommand[];

constexpr int kRegistryRepairRowCount = 48;

// Applied in this order, each row by itself.
extern const RegistryRepairRow kRegistryRepairRows[kRegistryRepairRowCount];
