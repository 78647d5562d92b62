/*
 * Compares two identities field by field; the change time and CRC count only when both sides have
 * them, so a missing one never makes the files differ.
 */
#include "base/file_identity.h"

bool SameJudgedFile(const FileIdentity& judged, const FileIdentity& now) {
    if (!judged.known) return true;
    if (!now.known) return false;
    if (judged.volume != now.volume || judged.index != now.index || judged.size != now.size ||
        judged.lastWrite != now.lastWrite)
        return false;
    if (judged.changeKnown && now.changeKnown && judged.changed != now.changed) return false;
    if (judged.crcKnown && now.crcKnown && judged.crc != now.crc) return false;
    return true;
}
