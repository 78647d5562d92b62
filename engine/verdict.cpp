/*
 * Gives one file's verdict: its signature looked up in the database, then, for a hit, the allow
 * list, which makes it allowed rather than infected.
 */
#include "engine/verdict.h"

FileVerdict JudgeFile(std::string_view signature, WholeFileSource& file, VirusDatabase& database,
                      const AllowList* allowed) {
    FileVerdict verdict;
    // Asked before the lookup, so one whole-file read gives both CRC-32 and SHA-256.
    if (allowed && allowed->Holds(signature)) file.WantSha256();
    if (!database.Find(signature, &file)) return verdict;
    verdict.virusName = database.LastVirusName();
    if (allowed && !allowed->Empty() && allowed->Allows(signature, file)) {
        verdict.allowed = true;
        return verdict;
    }
    verdict.infected = true;
    verdict.matchesAnyFile = database.LastHitMatchesAnyFile();
    return verdict;
}
