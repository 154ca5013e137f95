/*
 * The constructor fills a name set and a wire-type map that later calls only read; "uInt64", for
 * one, is in the set but not in the map, so containType gives 2.
 */
#include "net/LobbyProtocolUtil.h"

namespace NetDriver {

const LobbyProtocolUtil& LobbyProtocolUtil::Instance() {
    static const LobbyProtocolUtil s_instance;
    return s_instance;
}

LobbyProtocolUtil::LobbyProtocolUtil()
    : m_types{"uInt32", "sInt32", "int32", "uInt64", "sInt64", "float", "double"},
      m_typeMap{{"uInt32", 0}, {"sInt32", 0}, {"int32", 0}, {"double", 1}, {"string", 2}, {"float", 5}, {"message", 2}} {}

int LobbyProtocolUtil::containType(const std::string& type) const {
    auto it = m_typeMap.find(type);
    return it == m_typeMap.end() ? 2 : it->second;
}

}  // namespace NetDriver
