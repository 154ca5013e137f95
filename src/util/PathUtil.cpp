#include "util/PathUtil.h"

namespace Util {

bool PathUtil::IsSafeRelative(std::string_view strRel) {
    if (strRel.empty()) return false;
    if (strRel.front() == '/') return false;
    // A drive letter ("C:x", "C:/x") makes the path absolute on the desktop builds.
    if (strRel.size() >= 2 && strRel[1] == ':' &&
        ((strRel[0] >= 'A' && strRel[0] <= 'Z') || (strRel[0] >= 'a' && strRel[0] <= 'z')))
        return false;
    if (strRel.find('\\') != std::string_view::npos) return false;
    // NUL would cut the path short at the C library boundary and open something else.
    if (strRel.find('\0') != std::string_view::npos) return false;

    size_t nStart = 0;
    while (true) {
        const size_t nSlash = strRel.find('/', nStart);
        const std::string_view seg =
            strRel.substr(nStart, nSlash == std::string_view::npos ? std::string_view::npos : nSlash - nStart);
        if (seg.empty() || seg == "." || seg == "..") return false;
        if (nSlash == std::string_view::npos) break;
        nStart = nSlash + 1;
    }
    return true;
}

std::optional<std::string> PathUtil::Join(std::string_view strBase, std::string_view strRel) {
    if (!IsSafeRelative(strRel)) return std::nullopt;
    if (strBase.empty()) return std::string(strRel);
    std::string strOut;
    strOut.reserve(strBase.size() + 1 + strRel.size());  // one allocation for the whole path
    strOut.append(strBase);
    if (strOut.back() != '/') strOut.push_back('/');
    strOut.append(strRel);
    return strOut;
}

}  // namespace Util
