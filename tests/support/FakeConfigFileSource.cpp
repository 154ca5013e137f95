/*
 * Answers the loader's file reads from a map of path to bytes. ScopedConfigFiles points the
 * loader's shared file source and language hook at its own objects and removes both in its
 * destructor, so scopes must not overlap: the end of one would unhook the other.
 */
#include "support/FakeConfigFileSource.h"

#include "config/ConfigActorSkin.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigUtils.h"

namespace TestSupport {

bool FakeConfigFileSource::ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) {
    // Recorded before the lookup, since a miss returns early and would otherwise go uncounted.
    m_reads.push_back(strResPath);
    const auto it = m_files.find(strResPath);
    if (it == m_files.end()) return false;
    bytes = it->second;
    return true;
}

int FakeConfigFileSource::Reads(const std::string& strPath) const {
    int n = 0;
    for (const std::string& s : m_reads)
        if (s == strPath) ++n;
    return n;
}

std::vector<uint8_t> SkinTableBytes(int nType, const std::vector<std::tuple<int, int, int>>& lstSkins) {
    Config::ConfigActorSkin t;
    for (auto [nSrc, nSkin, nDest] : lstSkins) {
        Config::ConfigActorSkinUnit u;
        u.Type = nType;
        u.SrcId = nSrc;
        u.SkinId = nSkin;
        u.DestId = nDest;
        // Appending keeps the given order and any repeated (source, skin) pair.
        t.Data().push_back(u);
    }
    return t.ToBytes();
}

ScopedConfigFiles::ScopedConfigFiles()
    : m_pSource(std::make_shared<FakeConfigFileSource>()), m_pLanguage(std::make_shared<std::string>()) {
    Engine::ConfigUtils::ClearAll();
    Engine::ConfigDataGroupBase::DisposeAll();
    Engine::ConfigFileSource::Set(m_pSource);
    // The lambda shares ownership of the string, so a later SetLanguage is seen by the next query
    // without installing the hook again.
    Engine::ConfigDataGroupBase::SetLanguageSource([p = m_pLanguage] { return *p; });
}

ScopedConfigFiles::~ScopedConfigFiles() {
    Engine::ConfigUtils::ClearAll();
    Engine::ConfigDataGroupBase::DisposeAll();
    Engine::ConfigFileSource::Set(nullptr);
    Engine::ConfigDataGroupBase::SetLanguageSource(nullptr);
}

}  // namespace TestSupport
