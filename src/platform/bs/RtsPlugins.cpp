#include "platform/bs/RtsPlugins.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::atomic<bool> g_bMapLoaded{false};

struct Recorder {
    std::mutex mutex;  // the transport thread writes, the main thread reads
    RtsRecord record;
};

Recorder& TheRecorder() {
    static Recorder* s_pRecorder = new Recorder();  // outlives any transport thread at exit
    return *s_pRecorder;
}

// A packet storm must not grow the record without bound before anyone takes it.
constexpr size_t kMaxRecordedPackets = 4096;

}  // namespace

void Rtsmap_LoadModule() { g_bMapLoaded.store(true); }
void Rtsmap_UnLoadModule() { g_bMapLoaded.store(false); }
bool Rtsmap_IsLoaded() { return g_bMapLoaded.load(); }

void Rts_OnSyncPtr(const uint8_t* address, uint32_t length) {
    if (address == nullptr && length != 0) return;
    Recorder& rec = TheRecorder();
    std::lock_guard<std::mutex> lock(rec.mutex);
    if (rec.record.packets.size() >= kMaxRecordedPackets) rec.record.packets.erase(rec.record.packets.begin());
    rec.record.packets.emplace_back(address, address + length);
}

void Rts_Reset() {
    Recorder& rec = TheRecorder();
    std::lock_guard<std::mutex> lock(rec.mutex);
    ++rec.record.nResetCount;
}

RtsRecord Rts_TakeRecord() {
    Recorder& rec = TheRecorder();
    std::lock_guard<std::mutex> lock(rec.mutex);
    RtsRecord out = std::move(rec.record);
    rec.record = RtsRecord{};
    return out;
}
