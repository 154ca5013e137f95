#pragma once
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace Util {

// A buffer together with the raw address handed to the native plug-in library. The buffer is
// held on the heap (or, for a container, its own storage is used), so the address stays valid
// from InitObject until Clear or the next InitObject, however the holder itself is moved.
// Do not resize a held container while native code may use the address. Main thread only.
template <class T>
class TInteropObject {
public:
    TInteropObject() = default;
    TInteropObject(const TInteropObject&) = delete;
    TInteropObject& operator=(const TInteropObject&) = delete;
    TInteropObject(TInteropObject&&) noexcept = default;
    TInteropObject& operator=(TInteropObject&&) noexcept = default;

    // The held buffer, nullptr when none.
    T* Object() { return m_pObject.get(); }
    const T* Object() const { return m_pObject.get(); }
    // The raw address (nullptr when cleared).
    void* Pointer() const { return m_ptr; }
    uint64_t PointerValue() const { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_ptr)); }
    // True while the held buffer's address is the one handed out.
    bool IsFixed() const { return m_bFixed; }

    // Holds obj (replacing any earlier one) and takes the address of its storage.
    void InitObject(T obj) {
        m_pObject = std::make_unique<T>(std::move(obj));
        m_ptr = AddressOf(*m_pObject);
        m_bFixed = true;
    }
    // Points at memory owned elsewhere; fixes nothing and leaves the held object alone.
    void InitPoint(void* pAddress) { m_ptr = pAddress; }
    // Drops the object, releases the fixing and forgets the address.
    void Clear() {
        m_pObject.reset();
        m_bFixed = false;
        m_ptr = nullptr;
    }

private:
    static void* AddressOf(T& obj) {
        if constexpr (requires { obj.data(); }) {
            return static_cast<void*>(obj.data());
        } else {
            return static_cast<void*>(std::addressof(obj));
        }
    }

    std::unique_ptr<T> m_pObject;  // the buffer; owned
    void* m_ptr = nullptr;         // handed to native code; owned by m_pObject or by someone else
    bool m_bFixed = false;         // m_ptr is m_pObject's storage
};

}  // namespace Util
