#pragma once
#include <stdexcept>
#include <string>

namespace Util {

// An argument outside the range an operation accepts (a negative capacity, a ring capacity
// below 1). what() is the message; ParamName() names the argument.
class ArgumentOutOfRangeException : public std::out_of_range {
public:
    ArgumentOutOfRangeException(std::string strParamName, const std::string& strMessage)
        : std::out_of_range(strMessage), m_strParamName(std::move(strParamName)) {}
    const std::string& ParamName() const { return m_strParamName; }

private:
    std::string m_strParamName;
};

// An operation that the object's current state does not allow (Dequeue on an empty ring).
class InvalidOperationException : public std::logic_error {
public:
    explicit InvalidOperationException(const std::string& strMessage) : std::logic_error(strMessage) {}
};

}  // namespace Util
