#pragma once
#include <stdexcept>
#include <string>

namespace NetDriver {

// Raised by the lobby JSON message classes for an absent required key; the event handler logs
// the receiver as well when it sees this kind.
class MissingArgumentError : public std::runtime_error {
public:
    explicit MissingArgumentError(const std::string& strKey)
        : std::runtime_error(strKey + ": Required by proto specification."), m_strKey(strKey) {}
    const std::string& Key() const { return m_strKey; }

private:
    std::string m_strKey;
};

// Raised by the abstract factory bases: a connection configured with them is a programming error.
class NotImplementedError : public std::logic_error {
public:
    explicit NotImplementedError(const std::string& strWhat) : std::logic_error(strWhat) {}
};

}  // namespace NetDriver
