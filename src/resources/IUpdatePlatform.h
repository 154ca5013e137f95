#pragma once
#include <cstdint>
#include <string>

namespace Engine {

// What the resource update asks of the platform SDK: whether this is the general build without a
// platform SDK (which checks for no update), and the native unpacker. The SDK bridge implements
// it; the start-up installs how to reach the bridge, which is made on first use. Main thread only.
class IUpdatePlatform {
public:
    virtual ~IUpdatePlatform() = default;

    virtual bool IsNormalPlatform() = 0;
    // The unpacker's result: 0 or more on success, a negative VexaResult otherwise.
    virtual int32_t TOOLUnCompress(const std::string& strSrcFile, const std::string& strDestDire) = 0;

    using Source = IUpdatePlatform& (*)();
    static void InstallSource(Source fnSource) { s_fnSource = fnSource; }
    static IUpdatePlatform* Get() { return s_fnSource != nullptr ? &s_fnSource() : nullptr; }  // null: none installed

private:
    static inline Source s_fnSource = nullptr;  // main thread
};

}  // namespace Engine
