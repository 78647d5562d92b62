// make_samples [--database FILE] [FOLDER]
// Writes the harmless test samples into FOLDER and prints the database line of each; with
// --database, also writes the sample database (the text of HVX.EVD) to FILE.
#include <cstdio>
#include <fstream>
#include <string>

#include "data/samples.h"
#include "engine/signature.h"

int main(int argc, char** argv) {
    std::string folder, database;
    // Only one folder is taken. A second non-option word, an unknown option, or --database without
    // a value ends with the usage text and exit code 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--database" && i + 1 < argc) {
            database = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else {
            std::fprintf(stderr, "usage: make_samples [--database FILE] [FOLDER]\n");
            return 2;
        }
    }
    if (folder.empty() && database.empty()) {
        std::fprintf(stderr, "usage: make_samples [--database FILE] [FOLDER]\n");
        return 2;
    }

    // The samples are built once, so the files written, the lines printed and the database text
    // all come from the same bytes.
    const std::vector<HarmlessSample> samples = HarmlessSamples();
    if (!folder.empty()) {
        if (!WriteSamples(folder, samples)) {
            std::fprintf(stderr, "make_samples: cannot write the samples into %s\n", folder.c_str());
            return 1;
        }
        // Each line gives the file name padded to 22 columns, then its NAME;SIGNATURE in the form
        // the database uses.
        for (const HarmlessSample& s : samples)
            std::printf("%-22s %s;%s\n", s.fileName.c_str(), s.virusName.c_str(),
                        SignatureFromHead(s.bytes.data(), s.bytes.size()).c_str());
    }
    if (!database.empty()) {
        const std::string text = SampleDatabaseText(samples);
        std::ofstream out(database, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
        // Closing before the check lets a failed flush of the buffered bytes show in the stream
        // state.
        out.close();
        if (!out) {
            std::fprintf(stderr, "make_samples: cannot write %s\n", database.c_str());
            return 1;
        }
    }
    return 0;
}
