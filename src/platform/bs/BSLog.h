#pragma once
#include <cstdint>

// The native plug-in's log hook. The game installs one callback at start; the plug-in's modules
// report through BS_Log. The callback may run on any plug-in thread (the reliable-UDP service
// thread among them), so it must only write a log line.
using BSLogCallBack = void (*)(const char* msg, uint32_t type);

// Installs the hook (null removes it). Any thread.
void BS_SET_LOG(BSLogCallBack cb);
// -- plug-in side --
// Passes one line to the hook, if any; a null message is dropped.
void BS_Log(uint32_t type, const char* msg);
