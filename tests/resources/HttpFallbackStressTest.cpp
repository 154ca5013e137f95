#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/engine/Component.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "resources/HttpRequest.h"
#include "support/TempDir.h"
#include "support/UpdateServer.h"

namespace {

// Many routines whose first attempt fails, so each runs its fall-back on a worker thread; some
// hosts are destroyed at random frames while their workers run. Every routine that survives
// gets exactly one callback; a destroyed one gets none, and no worker outlives its routine.
TEST(HttpFallbackStress, WorkersEndWithTheirRoutines) {
    Platform::FrameDriver::ResetForTest();
    HttpRequest::SetSettings(HttpSettings{});
    TestSupport::TempDir tmp;
    constexpr int kRoutines = 24;
    for (int i = 0; i < kRoutines; ++i) tmp.Write("www/f" + std::to_string(i) + ".txt", "payload");
    TestSupport::UpdateServer server(tmp.Str() + "/www");
    ASSERT_TRUE(server.Ok());
    // The first attempt of every routine is refused; its fall-back then finds the file.
    for (int i = 0; i < kRoutines; ++i) ASSERT_TRUE(server.Fault("status", "/f" + std::to_string(i) + ".txt", "503", 1));
    struct Slot {
        Platform::SceneObject* pObject = nullptr;
        int nSuccess = 0, nFail = 0;
        bool bKilled = false;
    };
    std::vector<Slot> slots(kRoutines);
    for (int i = 0; i < kRoutines; ++i) {
        Slot& s = slots[static_cast<size_t>(i)];
        s.pObject = Platform::SceneObject::Create("Host" + std::to_string(i));
        auto* pHost = s.pObject->AddComponent<Platform::Component>();
        pHost->StartRoutine(HttpRequest::OnHttpGet(
            server.Base() + "/f" + std::to_string(i) + ".txt", [&s](const std::vector<uint8_t>& b) { s.nSuccess += b.size() == 7 ? 1 : 100; },
            [&s] { ++s.nFail; }));
    }
    std::mt19937 rng(11);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto AllDone = [&] {
        for (const Slot& s : slots)
            if (!s.bKilled && s.nSuccess + s.nFail == 0) return false;
        return true;
    };
    int nFrame = 0;
    while (!AllDone() && std::chrono::steady_clock::now() < deadline) {
        Platform::FrameDriver::Frame(0.016f);
        ++nFrame;
        if (nFrame < 40 && rng() % 4 == 0) {
            Slot& s = slots[rng() % kRoutines];
            if (!s.bKilled && s.nSuccess + s.nFail == 0) {
                s.bKilled = true;
                Platform::SceneObject::DestroyImmediate(s.pObject);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 5; ++i) Platform::FrameDriver::Frame(0.016f);
    int nKilled = 0;
    for (const Slot& s : slots) {
        if (s.bKilled) {
            ++nKilled;
            EXPECT_EQ(s.nSuccess + s.nFail, 0);
        } else {
            EXPECT_EQ(s.nSuccess, 1);
            EXPECT_EQ(s.nFail, 0);
        }
    }
    EXPECT_LT(nKilled, kRoutines);
    Platform::FrameDriver::ResetForTest();
}

}  // namespace
