// The client as a program: runs the launch on a package folder and a persistent folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/EngineLogger.h"

namespace {

void PrintHelp() {
    std::printf(
        "usage: morvane [options]\n"
        "  --help       show this text\n"
        "  --version    print the application and resource version\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            PrintHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("morvane %s (resources %d)\n", MORVANE_APP_VERSION, 0);
            return 0;
        }
        std::fprintf(stderr, "morvane: unknown option %s\n", argv[i]);
        PrintHelp();
        return 2;
    }
    std::printf("morvane %s: nothing to run yet\n", MORVANE_APP_VERSION);
    return 0;
}
