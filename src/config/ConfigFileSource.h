#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

// Where the table loader gets the bytes of a table file: a relative resource path in, the whole
// file out. Kept to one operation so tests can count reads and the loader does not depend on
// how resources are looked up.
class IConfigFileSource {
public:
    virtual ~IConfigFileSource() = default;
    // False when the file does not exist or cannot be read (bytes then undefined).
    virtual bool ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) = 0;
};

// The resource lookup used by the running client (VersionManager): the copy in the update folder
// when present, otherwise the file in the application package. Every call reads again.
class ResourceConfigFileSource final : public IConfigFileSource {
public:
    bool ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) override;
};

// The process-wide source the loader reads through. Main thread only.
class ConfigFileSource {
public:
    static IConfigFileSource& Current();
    // Replaces the source; null restores the resource lookup.
    static void Set(std::shared_ptr<IConfigFileSource> pSource);
};

}  // namespace Engine
