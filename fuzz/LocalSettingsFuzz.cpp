// "Setting.ltr" is a file anyone with access to the device can edit: any text must load without
// crashing, and what the store saves must load back to the very same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/LocalDataManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view strText(reinterpret_cast<const char*>(pData), nSize);
    Engine::LocalDataManager first;
    first.LoadFromText(strText);
    const std::string strSaved = first.BuildText();

    Engine::LocalDataManager second;
    second.LoadFromText(strSaved);
    if (second.BuildText() != strSaved || second.Count() != first.Count()) std::abort();
    return 0;
}
