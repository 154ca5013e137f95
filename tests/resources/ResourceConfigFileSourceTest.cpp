/*
 * Checks where config tables are read from, using two temp folders that stand in for the package
 * and the update folder. Each test writes its own files, and the lookup test reads row 1 back
 * through the shared table holder, so the text it gets names the folder that served it. Because
 * paths, holder and version manager are global, the fixture resets them around every test.
 */
#include "resources/ResourceConfigFileSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/ConfigDataGroup.h"
#include "config/ConfigSound.h"
#include "platform/engine/Application.h"
#include "resources/VersionManager.h"
#include "support/TempDir.h"

namespace {

// Builds the bytes of a real sound table with one row, Id 1, whose Filename serves as a marker of
// origin.
std::string SoundFile(const std::string& strFile) {
    Config::ConfigSound t;
    Config::ConfigSoundUnit u;
    u.Id = 1;
    u.Filename = strFile;
    t.Data().Set(1, u);
    const auto bytes = t.ToBytes();
    return std::string(bytes.begin(), bytes.end());
}

// The running client's source: the update folder first, then the package.
class ResourceConfigFileSourceTest : public ::testing::Test {
protected:
    // Saves the old paths first, then sets the temp ones before the version manager is created
    // again, so it never comes up on the real folders.
    void SetUp() override {
        m_strOldData = Platform::Application::dataPath();
        m_strOldPersistent = Platform::Application::persistentDataPath();
        Platform::Application::SetDataPath(m_package.Str());
        Platform::Application::SetPersistentDataPath(m_persistent.Str());
        if (Engine::VersionManager::HasInstance()) Engine::VersionManager::Instance().Dispose();
        Engine::VersionManager::Instance();  // the resources come up: the table loader's default is theirs
        Engine::ConfigFileSource::Set(nullptr);
        Engine::ConfigDataGroupBase::DisposeAll();
        Engine::ConfigDataGroupBase::SetLanguageSource([] { return std::string(); });
    }
    // Tables go before the paths return, so no row loaded from a temp folder outlives its test.
    void TearDown() override {
        Engine::ConfigDataGroupBase::DisposeAll();
        Engine::ConfigDataGroupBase::SetLanguageSource(nullptr);
        if (Engine::VersionManager::HasInstance()) Engine::VersionManager::Instance().Dispose();
        Platform::Application::SetDataPath(m_strOldData);
        Platform::Application::SetPersistentDataPath(m_strOldPersistent);
    }
    static std::string FileOfRow1() {
        const auto p = Engine::ConfigDataGroup<Config::ConfigSoundUnit>::Instance()->Get(1);
        return p ? p->Filename : "<none>";
    }
    TestSupport::TempDir m_package;
    TestSupport::TempDir m_persistent;
    std::string m_strOldData;
    std::string m_strOldPersistent;
};

TEST_F(ResourceConfigFileSourceTest, UpdateFolderBeforePackage) {
    EXPECT_EQ(FileOfRow1(), "<none>");
    m_package.Write("assets/Configs/ConfigSound.bin", SoundFile("from package"));
    EXPECT_EQ(FileOfRow1(), "from package");  // the failed read left the holder unloaded

    m_persistent.Write("Version/Configs/ConfigSound.bin", SoundFile("from update"));
    EXPECT_EQ(FileOfRow1(), "from package");  // loaded tables are not read again
    // Dropping the loaded table forces a fresh read; both folders now hold the file, so the answer
    // shows which wins.
    Engine::ConfigDataGroupBase::DisposeAll();
    EXPECT_EQ(FileOfRow1(), "from update");
}

TEST_F(ResourceConfigFileSourceTest, RefusesPathsThatLeaveTheResourceFolders) {
    // The file exists at the package root, one level above assets, so "../secret.bin" fails by
    // refusal and not for want of a file.
    m_package.Write("secret.bin", "x");
    std::vector<uint8_t> bytes;
    Engine::ResourceConfigFileSource source;
    EXPECT_FALSE(source.ReadFileAllBytes("../secret.bin", bytes));
    EXPECT_FALSE(source.ReadFileAllBytes("assets/../secret.bin", bytes));
    EXPECT_FALSE(source.ReadFileAllBytes(m_package.Str() + "/secret.bin", bytes));
}

}  // namespace
