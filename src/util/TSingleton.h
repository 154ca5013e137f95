#pragma once

namespace Util {

// Base of the client's lazily created single instances (GameInstance, VersionManager, ...):
//   class ShaderMgr : public Util::TSingleton<ShaderMgr> { friend class Util::TSingleton<ShaderMgr>; ... };
// Instance() creates T with its parameterless constructor on first access, stores it, and only
// then runs Init(), so an access from inside Init() returns the same object. Dispose() ends
// the life: the next Instance() builds a new T and runs Init() again. A derived Dispose does
// its own work first and calls the base last.
// Main thread only: no lock.
template <class T>
class TSingleton {
public:
    static T& Instance() {
        if (!s_pInstance) {
            // The previous life has finished its Dispose chain by now; it can go.
            delete s_pRetired;
            s_pRetired = nullptr;
            s_pInstance = new T();
            s_pInstance->Init();
        }
        return *s_pInstance;
    }
    // True while an instance lives (no creation as a side effect).
    static bool HasInstance() { return s_pInstance != nullptr; }

    virtual void Init() {}
    // Clears the instance. The object itself stays alive until the next instance is created
    // (or the process ends), so the Dispose call chain and its callers can still finish on it.
    virtual void Dispose() {
        if (s_pInstance != this) return;
        delete s_pRetired;  // a life disposed earlier and never followed by a new one
        s_pRetired = s_pInstance;
        s_pInstance = nullptr;
    }

    TSingleton(const TSingleton&) = delete;
    TSingleton& operator=(const TSingleton&) = delete;

protected:
    TSingleton() = default;
    virtual ~TSingleton() = default;

private:
    // Plain pointers on purpose: an instance still alive at exit is not destroyed then, so no
    // destructor runs against other singletons (or threads) already torn down. Shut-down work
    // belongs in Dispose, which the owner calls.
    inline static T* s_pInstance = nullptr;
    inline static T* s_pRetired = nullptr;  // last disposed instance, freed at the next creation
};

}  // namespace Util
