// Feeds arbitrary bytes to the package unpacker as a package file. Whatever the bytes, the
// unpacker may only write below its destination, and must leave no staging folder behind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Debug.h"
#include "platform/vexa/Vexa.h"

namespace fs = std::filesystem;

namespace {

struct Quiet : Platform::ILogSink {
    void Write(Level, std::string_view) override {}
};

// The folder is made on the first call and shared by all later runs in the process; mkdtemp
// replaces the X's inside t, so the path is built from t afterwards.
const fs::path& Root() {
    static const fs::path root = [] {
        std::string t = (fs::temp_directory_path() / "vexa-fuzz-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        return fs::path(t);
    }();
    // Constructed after root and therefore destroyed before it, so the path is still alive when
    // the tree is removed at exit.
    static const struct Cleaner {
        ~Cleaner() {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    } cleaner;
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static Quiet quiet;
    Platform::Debug::SetSink(&quiet);
    VexaSetLimits(64, 1 << 20);  // keep one run small
    const fs::path in = Root() / "in.bin";
    const fs::path out = Root() / "out";
    {
        // The inner scope closes the stream, which flushes the bytes to disk before the unpacker
        // opens the file.
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(pData), static_cast<std::streamsize>(nSize));
    }
    const int rc = TOOLUnCompress(in.c_str(), out.c_str());
    std::error_code ec;
    // Only the input and the destination belong here, so a staging folder left beside them is
    // caught by its path.
    for (const auto& e : fs::directory_iterator(Root(), ec)) {
        if (e.path() != in && e.path() != out) {
            std::fprintf(stderr, "unpacker left %s (rc %d)\n", e.path().c_str(), rc);
            std::abort();
        }
    }
    if (fs::exists(out, ec)) {
        // The iterator does not follow directory links by default, so a link is reported here and
        // not walked into.
        for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_symlink()) {
                std::fprintf(stderr, "unpacker wrote a link %s\n", it->path().c_str());
                std::abort();
            }
        }
    }
    // A failed unpack may leave the destination folder itself, but only empty.
    if (rc < 0 && fs::exists(out, ec) && !fs::is_empty(out, ec)) {
        std::fprintf(stderr, "failed unpack (rc %d) wrote into the destination\n", rc);
        std::abort();
    }
    // The next run uses the same path and would otherwise be blamed for this one's output.
    fs::remove_all(out, ec);
    return 0;
}
