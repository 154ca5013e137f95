// Table files come from downloads: no input may crash the decoder or read past its end, and
// whatever parses must write back to bytes that parse to an equal table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "config/ConfigTables.h"

namespace {

template <class T>
void RoundTrip(std::span<const uint8_t> bytes) {
    const auto pTable = T::GetNewConfig(bytes);
    if (!pTable) return;
    const std::vector<uint8_t> written = pTable->ToBytes();
    if (written.size() != pTable->CalculateSize()) std::abort();
    const auto pBack = T::GetNewConfig(written);
    if (!pBack || !(*pBack == *pTable)) std::abort();
    (void)pTable->ToString();
    const auto keys = pTable->Keys();
    if (keys)
        for (int32_t k : *keys)
            if (!pTable->Get(k)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize == 0) return 0;
    // The first byte picks the table, the rest is the file.
    const std::span<const uint8_t> bytes(pData + 1, nSize - 1);
    switch (pData[0] % 5) {
        case 0: RoundTrip<Config::ConfigSkills>(bytes); break;
        case 1: RoundTrip<Config::ConfigMap>(bytes); break;
        case 2: RoundTrip<Config::ConfigActorSkin>(bytes); break;
        case 3: RoundTrip<Config::ConfigCSString>(bytes); break;
        default: {
            // Every table through the registry, as the loader reaches them.
            for (const Config::TableType& t : Config::ConfigTables::All()) {
                std::string strJson;
                (void)t.pfnDecodeToJson(bytes, strJson);
            }
            break;
        }
    }
    return 0;
}
