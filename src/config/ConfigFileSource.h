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

// The process-wide source the loader reads through. Main thread only.
class ConfigFileSource {
public:
    static IConfigFileSource& Current();
    // Replaces the source; null restores the default.
    static void Set(std::shared_ptr<IConfigFileSource> pSource);
    // The default: the resource lookup (ResourceConfigFileSource), which the resources install as
    // they come up, above this library. Until then a source that finds no file.
    static void SetDefault(std::shared_ptr<IConfigFileSource> pDefault);
};

}  // namespace Engine
