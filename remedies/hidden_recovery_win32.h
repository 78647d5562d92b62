// Hidden-file recovery on the real file system: searches and attributes through the wide calls,
// so that names the ANSI code page lacks are reached as they are.
#pragma once

#include <functional>
#include <string>

#include "remedies/hidden_recovery.h"

class WindowsRecoveryFiles final : public RecoveryFileSystem {
public:
    void Search(const RecoveryPath& pattern, const std::function<bool(const RecoveryEntry&)>& visit) override;
    bool GetAttributes(const RecoveryPath& path, std::uint32_t& attributes) override;
    void SetAttributes(const RecoveryPath& path, std::uint32_t attributes) override;
};

// The recovery of `folder` (ANSI text in the system code page, as the location box holds it).
void RecoverHidden(const std::string& folder, SpinnerLabel& label, const bool& stopRequested,
                   const std::function<void()>& letMessagesRun);
