/*
 * Checks which source ConfigFileSource::Current() hands out after calls to Set and SetDefault, by
 * reading one byte that identifies the source reached. The state is shared by the whole process,
 * so the single test runs its steps in a fixed order and puts the resource source back as default
 * at the end.
 */
#include "config/ConfigFileSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "resources/ResourceConfigFileSource.h"

namespace {

// Answers every read with its own mark, so a test can tell which source it reached.
class MarkSource final : public Engine::IConfigFileSource {
public:
    explicit MarkSource(uint8_t nMark) : m_nMark(nMark) {}
    bool ReadFileAllBytes(const std::string&, std::vector<uint8_t>& bytes) override {
        bytes = {m_nMark};
        return true;
    }
private:
    uint8_t m_nMark;
};

// Marks start at 1, which leaves 0 free for a refused read and -1 for an answer of the wrong size.
int Reached() {
    std::vector<uint8_t> bytes;
    if (!Engine::ConfigFileSource::Current().ReadFileAllBytes("Configs/Any.bin", bytes)) return 0;
    return bytes.size() == 1 ? bytes[0] : -1;
}

TEST(ConfigFileSource, ASetSourceOutlivesANewDefaultAndNullRestoresTheDefault) {
    Engine::ConfigFileSource::SetDefault(std::make_shared<MarkSource>(1));
    // Clears a source that may have been set earlier; otherwise it would hide the default.
    Engine::ConfigFileSource::Set(nullptr);
    EXPECT_EQ(Reached(), 1);

    Engine::ConfigFileSource::SetDefault(std::make_shared<MarkSource>(2));
    EXPECT_EQ(Reached(), 2) << "the default in use follows a new default";

    Engine::ConfigFileSource::Set(std::make_shared<MarkSource>(3));
    Engine::ConfigFileSource::SetDefault(std::make_shared<MarkSource>(4));
    EXPECT_EQ(Reached(), 3) << "a source set on purpose stays";
    Engine::ConfigFileSource::Set(nullptr);
    EXPECT_EQ(Reached(), 4);

    Engine::ConfigFileSource::SetDefault(nullptr);
    EXPECT_EQ(Reached(), 0) << "no default: no file is found";
    // The running client's default again for the tests that follow.
    Engine::ConfigFileSource::SetDefault(std::make_shared<Engine::ResourceConfigFileSource>());
}

}  // namespace
