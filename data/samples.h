// Harmless test samples for the scanner and the sample database that lists them. Every sample is
// an ordinary data file (text, or text followed by a small OLE2 compound document), never
// program code; the generator writes them so that detection, the results list and document
// repair can be tried without real malware.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ole2.h"

struct HarmlessSample {
    std::string fileName;   // name of the file in the samples folder
    std::string virusName;  // database name it is listed under
    std::vector<std::uint8_t> bytes;
};

// Title line of the database.
extern const char kDatabaseTitle[];

// Offset of the three bytes "doc" that make the first dropper family's document a .doc.
constexpr std::size_t kLoopsDocMarkOffset = 330773;

// The samples, always the same bytes in the same order.
std::vector<HarmlessSample> HarmlessSamples();

// A small, well-formed OLE2 compound document with one stream of readable text.
std::vector<std::uint8_t> SmallCompoundDocument(const std::string& note);

// The database text for the samples: the title line, then "NAME;SIGNATURE" for each sample in
// order (a line that repeats an earlier one is left out), every line ended by CR LF. The
// signatures are computed by the engine, as the checksum tool shows them.
std::string SampleDatabaseText(const std::vector<HarmlessSample>& samples);

// Writes every sample into `folder` (created when missing). False on the first failure.
bool WriteSamples(const std::string& folder, const std::vector<HarmlessSample>& samples);
