#pragma once
#include <typeinfo>

namespace NetDriver {

// A borrowed, typed view of the object handed to a send: a battle message of the sender's own
// class, or a JSON object for the lobby. It never owns; the object must outlive the send call.
class MsgRef {
public:
    MsgRef() = default;
    template <class T>
    MsgRef(const T& obj) : m_ptr(&obj), m_type(&typeid(T)) {}  // NOLINT: implicit on purpose

    // The object when it is exactly a T, else nullptr.
    template <class T>
    const T* As() const {
        return (m_type != nullptr && *m_type == typeid(T)) ? static_cast<const T*>(m_ptr) : nullptr;
    }
    bool IsNull() const { return m_ptr == nullptr; }

private:
    const void* m_ptr = nullptr;
    const std::type_info* m_type = nullptr;
};

}  // namespace NetDriver
