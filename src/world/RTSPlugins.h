#pragma once

namespace RTS {

// The client's side of the simulation library's binding: whether a battle is using it. The
// entry points themselves are the plain functions of platform/bs/RtsPlugins.h. Main thread.
struct RTSPlugins {
    static inline bool Init = false;  // set by RTSModule::Init, cleared by RTSModule::Dispose
};

}  // namespace RTS
