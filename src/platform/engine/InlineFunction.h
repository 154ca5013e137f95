/*
 * Type-erased storage for one callable. The buffer holds either the target itself or a pointer to
 * a heap copy, and m_pOps points to a static table of functions that know the target's real type.
 * The converting constructor picks the table; calls, copies, moves and destruction then go through
 * it. A null m_pOps means empty, and the buffer's bytes then mean nothing, so m_pOps is checked
 * before they are used.
 */
#pragma once
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Platform {

// The primary template stays undefined, so a Signature that is not a plain function type fails to
// compile.
template <class Signature, std::size_t N = 48>
class InlineFunction;

// A copyable callable like std::function, but one whose target of up to N bytes lives inside it
// whatever it holds: std::function keeps only trivially copyable targets of two pointers in
// place, so a completion that holds a weak handle, a shared one and a counter took a block per
// load. Larger targets still go to the heap. Calling an empty one throws std::bad_function_call.
template <class R, class... Args, std::size_t N>
class InlineFunction<R(Args...), N> {
public:
    InlineFunction() noexcept = default;
    InlineFunction(std::nullptr_t) noexcept {}
    // Leaving out InlineFunction itself keeps this template from winning over the copy constructor
    // for a non-const source, which would wrap the wrapper.
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, InlineFunction> && std::is_invocable_r_v<R, D&, Args...>>>
    InlineFunction(F&& f) {
        if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D> || IsStdFunction<D>::value) {
            if (!f) return;  // an empty target makes an empty one, as std::function does
        }
        if constexpr (Fits<D>()) {
            ::new (static_cast<void*>(m_buf)) D(std::forward<F>(f));
            m_pOps = &InPlaceOps<D>::kOps;
        } else {
            *reinterpret_cast<D**>(m_buf) = new D(std::forward<F>(f));
            m_pOps = &HeapOps<D>::kOps;
        }
    }
    InlineFunction(const InlineFunction& other) {
        if (other.m_pOps) {
            other.m_pOps->copy(m_buf, other.m_buf);
            m_pOps = other.m_pOps;
        }
    }
    // The source ends up empty: Reset destroys the moved-from target there, or deletes a null
    // pointer when the target was on the heap.
    InlineFunction(InlineFunction&& other) noexcept {
        if (other.m_pOps) {
            other.m_pOps->move(m_buf, other.m_buf);
            m_pOps = other.m_pOps;
            other.Reset();
        }
    }
    // The copy is made first, so if copying the target throws, this object still holds its old
    // one. The move that follows cannot throw.
    InlineFunction& operator=(const InlineFunction& other) {
        if (this != &other) {
            InlineFunction copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    InlineFunction& operator=(InlineFunction&& other) noexcept {
        // Without this test, Reset would destroy the target before it could be moved.
        if (this != &other) {
            Reset();
            if (other.m_pOps) {
                other.m_pOps->move(m_buf, other.m_buf);
                m_pOps = other.m_pOps;
                other.Reset();
            }
        }
        return *this;
    }
    InlineFunction& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }
    ~InlineFunction() { Reset(); }

    explicit operator bool() const noexcept { return m_pOps != nullptr; }
    bool InPlace() const noexcept { return m_pOps != nullptr && m_pOps->bInPlace; }  // for tests

    // The target is called as non-const even through a const wrapper, so a mutable lambda can
    // change its own state, as with std::function.
    R operator()(Args... args) const {
        if (!m_pOps) throw std::bad_function_call();
        return m_pOps->call(const_cast<unsigned char*>(m_buf), std::forward<Args>(args)...);
    }

private:
    template <class T>
    struct IsStdFunction : std::false_type {};
    template <class S>
    struct IsStdFunction<std::function<S>> : std::true_type {};

    struct Ops {
        R (*call)(unsigned char*, Args&&...);
        void (*copy)(unsigned char*, const unsigned char*);
        void (*move)(unsigned char*, unsigned char*) noexcept;  // leaves the source to be destroyed
        void (*destroy)(unsigned char*) noexcept;
        bool bInPlace;
    };
    template <class D>
    static constexpr bool Fits() {
        // The move operations are noexcept, so a target whose move may throw goes to the heap,
        // where moving only hands over a pointer. With N at 48, a 40-byte lambda that moves
        // without throwing stays in place and a 56-byte one does not.
        return sizeof(D) <= N && alignof(D) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<D>;
    }
    template <class D>
    struct InPlaceOps {
        static D& Get(unsigned char* p) { return *std::launder(reinterpret_cast<D*>(p)); }
        static R Call(unsigned char* p, Args&&... args) { return std::invoke(Get(p), std::forward<Args>(args)...); }
        static void Copy(unsigned char* pTo, const unsigned char* pFrom) {
            ::new (static_cast<void*>(pTo)) D(*std::launder(reinterpret_cast<const D*>(pFrom)));
        }
        static void Move(unsigned char* pTo, unsigned char* pFrom) noexcept { ::new (static_cast<void*>(pTo)) D(std::move(Get(pFrom))); }
        static void Destroy(unsigned char* p) noexcept { Get(p).~D(); }
        static constexpr Ops kOps{&Call, &Copy, &Move, &Destroy, true};
    };
    template <class D>
    struct HeapOps {
        static D*& Get(unsigned char* p) { return *reinterpret_cast<D**>(p); }
        static R Call(unsigned char* p, Args&&... args) { return std::invoke(*Get(p), std::forward<Args>(args)...); }
        static void Copy(unsigned char* pTo, const unsigned char* pFrom) {
            *reinterpret_cast<D**>(pTo) = new D(**reinterpret_cast<D* const*>(pFrom));
        }
        static void Move(unsigned char* pTo, unsigned char* pFrom) noexcept {
            *reinterpret_cast<D**>(pTo) = Get(pFrom);
            // The source gives up ownership; otherwise its Reset would delete the target that the
            // destination now holds.
            Get(pFrom) = nullptr;
        }
        static void Destroy(unsigned char* p) noexcept { delete Get(p); }
        static constexpr Ops kOps{&Call, &Copy, &Move, &Destroy, false};
    };

    // Clearing m_pOps marks the object empty, so a second Reset or the destructor does not destroy
    // the target again.
    void Reset() noexcept {
        if (m_pOps) {
            m_pOps->destroy(m_buf);
            m_pOps = nullptr;
        }
    }

    // Never smaller than a pointer, since a heap target stores its address here: with 8-byte
    // pointers, N = 4 still gives 8 bytes.
    alignas(std::max_align_t) unsigned char m_buf[N < sizeof(void*) ? sizeof(void*) : N];
    const Ops* m_pOps = nullptr;
};

}  // namespace Platform
