/*
 * Judges files on disk through JudgeFile: by path, with the file read only when asked, or from one
 * read-only open whose handle gives identity, signature, length and CRC-32, so that all of them
 * describe the same file.
 */
#include "engine/verdict_win32.h"

#include "base/file_identity_win32.h"
#include "base/handles.h"
#include "base/long_path.h"
#include "engine/file_signature_win32.h"
#include "engine/signature.h"
#include "engine/whole_file_win32.h"

FileVerdict JudgeFileAt(const std::wstring& path, VirusDatabase& database, const AllowList* allowed) {
    WholeFileOnDisk file(path);
    return JudgeFile(FileSignature(path), file, database, allowed);
}

bool JudgeOneOpen(const std::wstring& path, VirusDatabase& database, const AllowList* allowed, FileVerdict& verdict,
                  FileIdentity& identity) {
    verdict = FileVerdict();
    identity = FileIdentity();
    // Without FILE_SHARE_WRITE, a file open for writing refuses this open, and no writer gets in
    // while it lasts.
    const UniqueFile file(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    (void)ReadFileIdentity(file.get(), identity);  // unknown: the row is acted on as it stands
    // Nobody writes the file while this handle is open: its size stands.
    LARGE_INTEGER size{};
    // When the size can't be read, the signature is taken without it.
    const std::string signature = ::GetFileSizeEx(file.get(), &size) ? FileSignatureOf(file.get(), std::uint64_t(size.QuadPart))
                                                                     : FileSignatureOf(file.get());
    WholeFileOfHandle whole(file.get());
    verdict = JudgeFile(signature, whole, database, allowed);
    // The CRC-32 is known only if judging had the whole file read; otherwise crcKnown is false.
    identity.crcKnown = whole.KnownCrc(identity.crc);
    return true;
}
