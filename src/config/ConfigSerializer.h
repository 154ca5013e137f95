#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "config/ConfigMessage.h"
#include "util/ProtoWire.h"

namespace Config {

// Writes a table or row message to a file and reads one back from bytes, for the table tools.
// The running client never calls it; the loader parses through each table's GetNewConfig.
class ConfigSerializer {
public:
    // Writes t's bytes as the whole file at strPath, through a temporary file renamed over the
    // target, so a reader never sees half a table. Null t writes nothing and succeeds.
    // False, with the reason in *pError, when the file cannot be written; the target is then
    // left as it was.
    template <class T>
    static bool Serialize(const T* t, const std::string& strPath, std::string* pError = nullptr) {
        if (!t) return true;
        return WriteFileAtomically(strPath, t->ToBytes(), pError);
    }

    // A fresh T parsed from the bytes (no bytes: an empty T); null, with the reason in *pError,
    // when they do not parse.
    template <class T>
    static std::unique_ptr<T> Deserialize(std::span<const uint8_t> bytes, std::string* pError = nullptr) {
        auto t = std::make_unique<T>();
        Util::ProtoReader in(bytes);
        if (!t->MergeFrom(in)) {
            if (pError) *pError = std::string(T::kFullName) + ": malformed or truncated at byte " + std::to_string(in.Position());
            return nullptr;
        }
        return t;
    }

    static bool WriteFileAtomically(const std::string& strPath, const std::vector<uint8_t>& bytes, std::string* pError);
};

}  // namespace Config
