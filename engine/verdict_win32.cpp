#include "engine/verdict_win32.h"

#include "engine/signature.h"
#include "engine/whole_file_win32.h"

FileVerdict JudgeFileAt(const std::wstring& path, VirusDatabase& database, const AllowList* allowed) {
    WholeFileOnDisk file(path);
    return JudgeFile(FileSignature(path), file, database, allowed);
}
