// Loading the machine store's text form: a hand-edited file of many sections,
// each with a few values, at sizes ten times apart. Linear loading keeps the
// time per section flat.
//
//   store_bench [SECTIONS...]   (default: 3000 30000 300000)
#include "machinestore/linux/StoreDocument.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string HandEditedStore(int sections) {
    std::string text = "nrvsqldivevi-store 1\n";
    for (int i = sections - 1; i >= 0; --i) {
        text += "[Root\\Group" + std::to_string(i % 100) + "\\Key" + std::to_string(i) + "]\n";
        text += "\"Number\"=dword:00000001\n\"Name\"=sz:\"value " + std::to_string(i) + "\"\n";
    }
    return text + "end\n";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {3000, 30000, 300000};
    }
    std::printf("%-10s %12s %12s %16s\n", "sections", "file (KB)", "load (ms)", "µs per section");
    for (int sections : sizes) {
        const std::string text = HandEditedStore(sections);
        double best = 1e300;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            const auto doc = machinestore::StoreDocument::Parse(text);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            if (!doc) {
                std::fprintf(stderr, "store_bench: the generated store did not parse\n");
                return 1;
            }
            best = ms < best ? ms : best;
        }
        std::printf("%-10d %12zu %12.1f %16.2f\n", sections, text.size() / 1024, best,
                    best * 1000.0 / sections);
    }
    return 0;
}
