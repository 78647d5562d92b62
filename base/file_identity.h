// What tells the file that was judged from another one put at its path since: its file ID (the
// volume's serial number and the file's index on it), its size, its last-write and change times,
// and the CRC-32 of its whole content where one was computed. Plain C++; read from an open file
// in base/file_identity_win32.cpp.
#pragma once

#include <cstdint>

struct FileIdentity {
    bool known = false;            // read from an open file; false: nothing to compare with
    std::uint32_t volume = 0;      // the volume's serial number
    std::uint64_t index = 0;       // the file's index on the volume
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;   // FILETIME, UTC
    bool changeKnown = false;      // the system told the change time
    std::uint64_t changed = 0;     // FILETIME, UTC: moves on with every write, even one whose last-write time is set back
    bool crcKnown = false;         // the whole content was read
    std::uint32_t crc = 0;
};

// True when `now` (read from the file at the path now) is the file `judged` describes: the same
// file ID, size and last-write time, the same change time where both have one, and the same
// CRC-32 where both have one. A judged identity that is unknown matches anything: there is
// nothing to tell the files apart by.
bool SameJudgedFile(const FileIdentity& judged, const FileIdentity& now);
