/*
 * Holds two shared pointers, the source in use and the default behind it. Both start as one object
 * that finds no file, so Current() has something to return before anything is installed.
 */
#include "config/ConfigFileSource.h"

namespace Engine {

namespace {

class NoConfigFileSource final : public IConfigFileSource {
public:
    bool ReadFileAllBytes(const std::string&, std::vector<uint8_t>&) override { return false; }
};

std::shared_ptr<IConfigFileSource>& DefaultSlot() {
    static std::shared_ptr<IConfigFileSource> s_pDefault = std::make_shared<NoConfigFileSource>();
    return s_pDefault;
}

std::shared_ptr<IConfigFileSource>& Slot() {
    static std::shared_ptr<IConfigFileSource> s_pSource = DefaultSlot();
    return s_pSource;
}

}  // namespace

IConfigFileSource& ConfigFileSource::Current() { return *Slot(); }

void ConfigFileSource::Set(std::shared_ptr<IConfigFileSource> pSource) {
    Slot() = pSource ? std::move(pSource) : DefaultSlot();
}

void ConfigFileSource::SetDefault(std::shared_ptr<IConfigFileSource> pDefault) {
    if (!pDefault) pDefault = std::make_shared<NoConfigFileSource>();
    // A source set on purpose (a test's, a tool's) stays until it is reset.
    const bool bUsingDefault = Slot() == DefaultSlot();
    // The comparison has to come before this line: with the default already replaced, a slot still
    // holding the old one would pass for a source set on purpose.
    DefaultSlot() = std::move(pDefault);
    if (bUsingDefault) Slot() = DefaultSlot();
}

}  // namespace Engine
