// Response heads come from whatever server an update address or a redirect names: any lines
// must parse without trapping, and what the head reports must keep its own rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/engine/WebRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view strText(reinterpret_cast<const char*>(pData), nSize);
    Platform::HttpResponseHead head;
    size_t nStart = 0;
    while (nStart <= strText.size()) {
        const size_t nEnd = strText.find('\n', nStart);
        const size_t nStop = nEnd == std::string_view::npos ? strText.size() : nEnd + 1;
        head.FeedLine(strText.substr(nStart, nStop - nStart));
        if (head.nStatus != 0 && (head.nStatus < 100 || head.nStatus > 999)) __builtin_trap();
        if (head.nContentLength < -1 || head.nRangeFirst < -1 || head.nRangeTotal < -1) __builtin_trap();
        if (head.nRangeFirst >= 0 && head.nRangeTotal >= 0 && head.nRangeTotal <= head.nRangeFirst) __builtin_trap();
        if (head.bDone && head.nStatus < 200) __builtin_trap();
        if (nEnd == std::string_view::npos) break;
        nStart = nEnd + 1;
    }
    return 0;
}
