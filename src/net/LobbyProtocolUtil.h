#pragma once
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace NetDriver {

// Type tables of the lobby schema codec. Read from the sending and the receiving thread, so
// the one instance is built once, thread-safely, and never changed afterwards.
class LobbyProtocolUtil {
public:
    static const LobbyProtocolUtil& Instance();

    // "uInt32", "sInt32", "int32", "uInt64", "sInt64", "float", "double".
    bool isSimpleType(const std::string& type) const { return m_types.count(type) != 0; }
    // Wire type of a type name; 2 for any name it does not list (strings, messages).
    int containType(const std::string& type) const;

private:
    LobbyProtocolUtil();
    std::unordered_set<std::string> m_types;
    std::unordered_map<std::string, int> m_typeMap;
};

}  // namespace NetDriver
