// CRC-32 (IEEE 802.3 / ZIP / PNG) and its text form, the signature text of the whole system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Text form of a CRC result: upper-case hex, most significant digit first, no leading zeros
// ("C52E528" for 0x0C52E528, "0" for 0).
std::string SignatureText(std::uint32_t value);

class clsGetCRC32 {
public:
    clsGetCRC32();

    // Signature text of the CRC-32 of a whole file; the empty text when the path is missing,
    // a folder, hidden, system, empty or unreadable. Windows build only (engine/file_checksum_win32.cpp).
    std::string FileChecksum(const std::string& path) const;

    // Signature text of the CRC-32 of the text's bytes (already in the ANSI code page);
    // the empty text for the empty text.
    std::string StringChecksum(const std::string& text) const;

private:
    std::uint32_t ByteArrayChecksum(const std::uint8_t* bytes, std::size_t count) const;
    static void CrcUpdate(std::uint32_t& running, const std::uint8_t* first,
                          const std::uint32_t* table, std::size_t count);

    std::uint32_t CrcTable[256];

    friend class CrcStream;
};

// Running CRC over data that arrives in pieces (whole-file checksums read in chunks).
// Gives the same value as one ByteArrayChecksum over the concatenated pieces.
class CrcStream {
public:
    explicit CrcStream(const clsGetCRC32& crc) : crc_(crc) {}
    void Update(const std::uint8_t* bytes, std::size_t count);
    std::uint32_t Value() const { return ~running_; }

private:
    const clsGetCRC32& crc_;
    std::uint32_t running_ = 0xFFFFFFFFu;
};

// The update loops behind CrcUpdate, exposed for tests and benchmarks: every path must give the
// value of the byte-at-a-time reference loop.
namespace crc32_paths {
void Bytewise(std::uint32_t& running, const std::uint8_t* p, std::size_t n, const std::uint32_t* table);
void Slice16(std::uint32_t& running, const std::uint8_t* p, std::size_t n);
bool HasCarrylessMultiply();  // CPUID: PCLMULQDQ and SSE2 present
void Pclmul(std::uint32_t& running, const std::uint8_t* p, std::size_t n);  // needs HasCarrylessMultiply()
void Best(std::uint32_t& running, const std::uint8_t* p, std::size_t n);    // what CrcUpdate runs
}  // namespace crc32_paths
