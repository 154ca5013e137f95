#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Engine {

// -- listeners ---------------------------------------------------------------------------------
//
// A listener is a callable with an identity: the target object plus the method (or, for a
// lambda, the target plus a key the caller picks). Two listeners made separately for the same
// target and method are equal, so a subscriber can unsubscribe without keeping the object it
// subscribed with. The same identity rule serves TimerManager::ClearTimer.

class DelegateBase {
public:
    virtual ~DelegateBase() = default;
    virtual std::type_index Kind() const = 0;  // the signature; a chain holds one kind only
    virtual bool IsNull() const = 0;
    bool SameIdentity(const DelegateBase& other) const {
        return Kind() == other.Kind() && m_pTarget == other.m_pTarget && m_methodType == other.m_methodType &&
               m_method == other.m_method;
    }
    const void* Target() const { return m_pTarget; }

protected:
    const unsigned char* MethodBytes() const { return m_method.data(); }

protected:
    template <class M>
    void SetIdentity(const void* pTarget, const M& method) {
        static_assert(sizeof(M) <= sizeof(m_method), "method pointer larger than the identity slot");
        m_pTarget = pTarget;
        m_method.fill(0);
        std::memcpy(m_method.data(), &method, sizeof(M));
        m_methodType = typeid(M);
    }

    const void* m_pTarget = nullptr;              // identity only; never dereferenced here
    std::array<unsigned char, 16> m_method{};      // bytes of the method pointer, or the caller's key
    std::type_index m_methodType = typeid(void);  // kind of the method pointer (member, free, key)
};

template <class Sig>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> final : public DelegateBase {
public:
    using Signature = R(A...);

    Delegate() = default;  // the null listener: Regist, UnRegist and ClearTimer ignore it
    Delegate(std::nullptr_t) {}

    // obj->method. The caller keeps obj alive while subscribed (or uses BindWeak / an owner token).
    // The object and method are the identity already kept: the call goes through a plain thunk
    // over them, so making, copying and calling a bound listener never touches the heap (a
    // std::function over both does not fit its small buffer).
    template <class C>
    static Delegate Bind(C* pObj, R (C::*method)(A...)) {
        Delegate d;
        if (!pObj || !method) return d;
        d.m_pObj = pObj;
        d.m_pThunk = &CallBound<C, R (C::*)(A...)>;
        d.SetIdentity(pObj, method);
        return d;
    }
    template <class C>
    static Delegate Bind(const C* pObj, R (C::*method)(A...) const) {
        Delegate d;
        if (!pObj || !method) return d;
        d.m_pObj = const_cast<C*>(pObj);  // called back only through the const method
        d.m_pThunk = &CallBound<const C, R (C::*)(A...) const>;
        d.SetIdentity(pObj, method);
        return d;
    }
    // Holds the object weakly: once it is gone a call does nothing (a value form returns R{}).
    // Identity is the object's address at bind time, so Bind and BindWeak of one object are equal.
    template <class C>
    static Delegate BindWeak(const std::shared_ptr<C>& pObj, R (C::*method)(A...)) {
        Delegate d;
        if (!pObj || !method) return d;
        std::weak_ptr<C> wpObj = pObj;
        d.m_fn = [wpObj, method](A... args) -> R {
            if (auto p = wpObj.lock()) return ((*p).*method)(std::forward<A>(args)...);
            return R();
        };
        d.SetIdentity(pObj.get(), method);
        return d;
    }
    static Delegate Static(R (*fn)(A...)) {
        Delegate d;
        if (!fn) return d;
        d.m_fn = fn;
        d.SetIdentity(nullptr, fn);
        return d;
    }
    // A lambda or other callable; (pTarget, nKey) is its identity.
    template <class F>
    static Delegate Keyed(const void* pTarget, uint64_t nKey, F&& fn) {
        Delegate d;
        d.m_fn = std::function<R(A...)>(std::forward<F>(fn));
        if (!d.m_fn) return Delegate();
        d.SetIdentity(pTarget, nKey);
        return d;
    }

    std::type_index Kind() const override { return typeid(Signature); }
    bool IsNull() const override { return m_pThunk == nullptr && !m_fn; }
    explicit operator bool() const { return !IsNull(); }
    bool operator==(const Delegate& other) const { return IsNull() == other.IsNull() && SameIdentity(other); }

    R operator()(A... args) const {
        if (m_pThunk != nullptr) return m_pThunk(*this, std::forward<A>(args)...);
        return m_fn(std::forward<A>(args)...);
    }

private:
    template <class C, class M>
    static R CallBound(const Delegate& d, A... args) {
        M method;
        std::memcpy(&method, d.MethodBytes(), sizeof(M));
        return (static_cast<C*>(d.m_pObj)->*method)(std::forward<A>(args)...);
    }

    std::function<R(A...)> m_fn;                   // every form but Bind
    void* m_pObj = nullptr;                        // Bind's object
    R (*m_pThunk)(const Delegate&, A...) = nullptr;  // Bind's call over m_pObj and the method bytes
};

// Act<T...>: returns nothing. Fn<T..., TResult>: the last type is the result.
template <class... T>
using Act = Delegate<void(T...)>;

namespace detail {
template <class... Ts> struct FnSig;
template <class R> struct FnSig<R> { using type = Delegate<R()>; };
template <class T1, class R> struct FnSig<T1, R> { using type = Delegate<R(T1)>; };
template <class T1, class T2, class R> struct FnSig<T1, T2, R> { using type = Delegate<R(T1, T2)>; };
template <class T1, class T2, class T3, class R> struct FnSig<T1, T2, T3, R> { using type = Delegate<R(T1, T2, T3)>; };
template <class T1, class T2, class T3, class T4, class R>
struct FnSig<T1, T2, T3, T4, R> { using type = Delegate<R(T1, T2, T3, T4)>; };
}  // namespace detail
template <class... Ts>
using Fn = typename detail::FnSig<Ts...>::type;

// Raised to the sender by the one-argument DispatchEvent when the chain is of another kind.
class EventCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// -- dispatcher ----------------------------------------------------------------------------------
//
// Integer event ids (EventDefine), one chain of listeners of one signature per id, synchronous
// dispatch in the order listeners were added. Main thread only: no lock is taken.
//
// Dispatch runs over the chain as it stood when the dispatch began: listeners added or removed
// by a listener take effect from the next dispatch. A listener's exception (or a dispatch whose
// arguments do not match the chain) stops the remaining listeners and is logged as two error
// lines; the sender carries on. The one exception is DispatchEvent with exactly one argument,
// which catches nothing: the error reaches the sender. Callers of the launch chain rely on it.
//
// Argument types are matched exactly: dispatch 64-bit values as int64_t to Act<int64_t, int64_t>.
class EventDispatcher {
public:
    static EventDispatcher& GameWorld();  // the process-wide dispatcher, made on first use

    // Adds the listener at the end of the id's chain (twice added, twice called). A null listener
    // is ignored. Throws std::invalid_argument when the id's chain holds another kind.
    template <class Sig> void Regist(int evt, const Delegate<Sig>& listener) { AddDelegate(evt, Share(listener)); }
    template <class Sig> void RegistFn(int evt, const Delegate<Sig>& listener) { AddDelegate(evt, Share(listener)); }
    // Removes the last equal listener (same target and method); anything else changes nothing.
    template <class Sig> void UnRegist(int evt, const Delegate<Sig>& listener) { RemoveDelegate(evt, listener); }
    template <class Sig> void UnRegistFn(int evt, const Delegate<Sig>& listener) { RemoveDelegate(evt, listener); }

    template <class... A>
    void DispatchEvent(int evt, A... args) {
        auto pList = Snapshot(evt);
        if (!pList) return;
        if constexpr (sizeof...(A) == 1) {
            CheckKind(evt, typeid(void(A...)));
            for (const auto& p : *pList) static_cast<const Delegate<void(A...)>&>(*p)(args...);
        } else {
            size_t nAt = kNoListenerRan;
            try {
                CheckKind(evt, typeid(void(A...)));
                for (nAt = 0; nAt < pList->size(); ++nAt) static_cast<const Delegate<void(A...)>&>(*(*pList)[nAt])(args...);
            } catch (const std::exception& e) {
                LogListenerError(evt, e.what(), nAt, pList->size());
            } catch (...) {
                LogListenerError(evt, "unknown exception", nAt, pList->size());
            }
        }
    }

    // Calls the chain and returns the last listener's result; R{} when nothing ran or on error.
    template <class R, class... A>
    R DispatchEventFn(int evt, A... args) {
        auto pList = Snapshot(evt);
        if (!pList) return R();
        size_t nAt = kNoListenerRan;
        try {
            CheckKind(evt, typeid(R(A...)));
            R result{};
            for (nAt = 0; nAt < pList->size(); ++nAt) result = static_cast<const Delegate<R(A...)>&>(*(*pList)[nAt])(args...);
            return result;
        } catch (const std::exception& e) {
            LogListenerError(evt, e.what(), nAt, pList->size());
        } catch (...) {
            LogListenerError(evt, "unknown exception", nAt, pList->size());
        }
        return R();
    }

    // The untyped add and remove behind the typed forms.
    void AddDelegate(int evt, std::shared_ptr<const DelegateBase> pListener);
    void RemoveDelegate(int evt, const DelegateBase& listener);
    void ClearEventListener();  // forgets every id and chain

    // Listeners in the id's chain (0 for an unknown id or an emptied chain).
    size_t ListenerCount(int evt) const;

private:
    static constexpr size_t kNoListenerRan = static_cast<size_t>(-1);
    using List = std::vector<std::shared_ptr<const DelegateBase>>;
    struct Chain {
        std::type_index kind = typeid(void);
        std::shared_ptr<const List> pList;  // replaced, never changed in place: dispatch keeps its copy
    };

    template <class Sig>
    static std::shared_ptr<const DelegateBase> Share(const Delegate<Sig>& listener) {
        if (listener.IsNull()) return nullptr;
        return std::make_shared<const Delegate<Sig>>(listener);
    }
    std::shared_ptr<const List> Snapshot(int evt) const;
    void CheckKind(int evt, std::type_index kind) const;  // throws EventCastError
    static void LogListenerError(int evt, const char* strMessage, size_t nAt, size_t nCount);

    std::unordered_map<int, Chain> m_dicListeners;
};

}  // namespace Engine
