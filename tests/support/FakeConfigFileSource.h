#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "config/ConfigFileSource.h"

namespace TestSupport {

// Table files held in memory, with every read recorded, installed as the loader's file source
// while the scope lives (the resource lookup comes back at scope end).
class FakeConfigFileSource : public Engine::IConfigFileSource {
public:
    bool ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) override;

    void Put(const std::string& strPath, std::vector<uint8_t> bytes) { m_files[strPath] = std::move(bytes); }
    void Remove(const std::string& strPath) { m_files.erase(strPath); }
    int Reads(const std::string& strPath) const;
    int TotalReads() const { return static_cast<int>(m_reads.size()); }
    const std::vector<std::string>& ReadPaths() const { return m_reads; }

private:
    std::map<std::string, std::vector<uint8_t>> m_files;
    std::vector<std::string> m_reads;  // every path asked for, found or not, in order
};

// The bytes of a skin table (ConfigActorSkin) whose rows, in this order, map (source id, skin)
// to a destination id, all of one kind (1 actors, 2 effects, 3 sounds).
std::vector<uint8_t> SkinTableBytes(int nType, const std::vector<std::tuple<int, int, int>>& lstSkins);

// Installs a fresh fake source and clears every loaded table and the curve cache, before and
// after the test, so tables never leak from one test to the next.
class ScopedConfigFiles {
public:
    ScopedConfigFiles();
    ~ScopedConfigFiles();
    ScopedConfigFiles(const ScopedConfigFiles&) = delete;
    ScopedConfigFiles& operator=(const ScopedConfigFiles&) = delete;

    FakeConfigFileSource& Files() { return *m_pSource; }
    // The language the loader sees while the scope lives.
    void SetLanguage(std::string strLanguage) { *m_pLanguage = std::move(strLanguage); }

private:
    std::shared_ptr<FakeConfigFileSource> m_pSource;
    std::shared_ptr<std::string> m_pLanguage;
};

}  // namespace TestSupport
