/*
 * Runs GET and POST routines against a test server and checks which callback fires, how often, and
 * how many requests arrived. The fixture resets the frame driver and creates one host; a test
 * starts a routine on it, then steps frames until an Outcome is filled in by the callbacks.
 * Routines advance only while frames run, so waiting without stepping frames would hang. HTTP
 * settings are shared by the whole process, so tests that change them put the defaults back. The
 * last test needs no server or frames and checks how addresses are parsed and admitted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/engine/Component.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/WebRequest.h"
#include "resources/HttpRequest.h"
#include "support/TempDir.h"
#include "support/UpdateServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// One routine host, driven frame by frame through the engine's frame driver.
struct HttpFixture : ::testing::Test {
    TestSupport::TempDir tmp;
    Platform::Component* pHost = nullptr;

    // The driver is reset before the host is created, so the host belongs to the fresh state and
    // not to the one being cleared.
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        HttpRequest::SetSettings(HttpSettings{});
        pHost = Platform::SceneObject::Create("HttpHost")->AddComponent<Platform::Component>();
    }
    // Settings are restored as well as the driver, because a test may have left its own CA file in
    // them.
    void TearDown() override {
        Platform::FrameDriver::ResetForTest();
        HttpRequest::SetSettings(HttpSettings{});
    }
    // Frames until fnDone or the time limit; returns whether fnDone became true.
    bool RunUntil(const std::function<bool()>& fnDone, int nMaxMs = 20000) {
        // The condition is tested before the clock, so one that already holds returns true without
        // running a frame. Each frame reports 16 ms of game time but sleeps only 2 ms; the limit
        // counts real time, which the server and worker threads need to make progress.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMaxMs);
        while (!fnDone()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Platform::FrameDriver::Frame(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Platform::FrameDriver::Frame(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

// Counts callbacks instead of storing a flag, so a duplicate or a success followed by a failure is
// visible. The callbacks hold a reference to it, so it must outlive the routine that reports into
// it.
struct Outcome {
    int nSuccess = 0, nFail = 0;
    std::string strBody;
    // Stays -1 until a GET reports; Post does not set it.
    int64_t nFrame = -1;
    bool Any() const { return nSuccess + nFail > 0; }
};

// Only builds the routine; the caller must hand it to StartRoutine. The frame number is taken
// inside the callback, so it is the frame of delivery.
Platform::Routine Get(const std::string& url, Outcome& o) {
    return HttpRequest::OnHttpGet(
        url, [&o](const Bytes& b) { ++o.nSuccess; o.strBody = Text(b); o.nFrame = Platform::Time::frameCount(); },
        [&o] { ++o.nFail; o.nFrame = Platform::Time::frameCount(); });
}

Platform::Routine Post(const std::string& url, HttpRequest::FormFields f, Outcome& o) {
    return HttpRequest::OnHttpPost(
        url, std::move(f), [&o](const std::string& s) { ++o.nSuccess; o.strBody = s; },
        [&o] { ++o.nFail; });
}

TEST_F(HttpFixture, GetFallsBackOnceAndReportsOneOutcome) {
    tmp.Write("www/file.txt", "hello");
    TestSupport::UpdateServer server(tmp.Str() + "/www");
    ASSERT_TRUE(server.Ok());
    struct Case {
        const char* strName;
        const char* strPath;
        const char* strFault;  // "status" with 404 for the first request only
        bool bSuccess;
        const char* strBody;
        int nRequests;         // GETs that reached the server
    };
    // The request count tells the paths apart: 1 means the first attempt was enough, 2 means the
    // fall-back ran too. The 204 row shows that an empty body fails the first attempt but counts
    // as success in the second.
    const Case kCases[] = {
        {"first attempt succeeds", "/file.txt", nullptr, true, "hello", 1},
        {"404 then 404", "/status/404", nullptr, false, "", 2},
        {"204 has no body, fall-back accepts it", "/status/204", nullptr, true, "", 2},
        {"first 404, fall-back gets the file", "/file.txt", "status", true, "hello", 2},
        {"server error both times", "/status/500", nullptr, false, "", 2},
        {"missing file", "/nothing.txt", nullptr, false, "", 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Rows share paths, so counts must restart: /file.txt gets 1 request in the first row and
        // 2 in the fourth, which would read as 3 without the reset.
        ASSERT_TRUE(server.Reset());
        if (c.strFault) {
            ASSERT_TRUE(server.Fault(c.strFault, c.strPath, "404", 1));
        }
        Outcome o;
        // Zero is the id that StartRoutine must not return for a routine it accepted.
        ASSERT_NE(pHost->StartRoutine(Get(server.Base() + c.strPath, o)), 0u);
        ASSERT_TRUE(RunUntil([&] { return o.Any(); }));
        Frames(3);  // a second callback would show up here
        EXPECT_EQ(o.nSuccess, c.bSuccess ? 1 : 0);
        EXPECT_EQ(o.nFail, c.bSuccess ? 0 : 1);
        EXPECT_EQ(o.strBody, c.strBody);
        EXPECT_EQ(server.CountFor(c.strPath, "GET"), c.nRequests);
    }
}

TEST_F(HttpFixture, NothingIsSentUntilStartedAndSuccessComesAFrameAfterCompletion) {
    tmp.Write("www/file.txt", "hello");
    TestSupport::UpdateServer server(tmp.Str() + "/www");
    ASSERT_TRUE(server.Ok());
    Outcome o;
    Platform::Routine r = Get(server.Base() + "/file.txt", o);
    // Frames pass while the routine exists but is not started, which proves that creation alone
    // sends nothing.
    Frames(3);
    EXPECT_EQ(server.CountFor("/file.txt"), 0);
    EXPECT_EQ(Platform::WebRequest::InFlightCount(), 0u);

    // Component updates run after the frame's web poll and before its routines: the watcher
    // sees the frame in which the engine request completed.
    struct Watcher : Platform::Component {
        int64_t nFrame = -1;
        void Update() override {
            // Keeps the first idle frame only; later frames are idle too and would otherwise move
            // the number forward.
            if (nFrame < 0 && Platform::WebRequest::InFlightCount() == 0) nFrame = Platform::Time::frameCount();
        }
    };
    ASSERT_NE(pHost->StartRoutine(std::move(r)), 0u);
    // No frame has run since the start, so a count of 1 shows that StartRoutine itself runs the
    // routine as far as sending its request.
    EXPECT_EQ(Platform::WebRequest::InFlightCount(), 1u);
    auto* pWatcher = Platform::SceneObject::Create("Watcher")->AddComponent<Watcher>();
    ASSERT_TRUE(RunUntil([&] { return o.Any(); }));
    const int64_t nCompletedFrame = pWatcher->nFrame;
    ASSERT_EQ(o.nSuccess, 1);
    ASSERT_GE(nCompletedFrame, 0);
    // Strictly greater: if the watcher saw completion in frame 7, a callback in frame 7 fails the
    // test and one in frame 8 passes.
    EXPECT_GT(o.nFrame, nCompletedFrame);
}

TEST_F(HttpFixture, PostIsNeverSentTwiceOnceItReachedTheServer) {
    TestSupport::UpdateServer server(tmp.Str());
    ASSERT_TRUE(server.Ok());
    struct Case {
        const char* strName;
        const char* strPath;
        bool bFault503;
        bool bSuccess;
        const char* strBody;
    };
    // The echo row fixes the form encoding: fields keep their order, a space becomes %20, &
    // becomes %26, = becomes %3D, and the two UTF-8 bytes of the last key are escaped one by one
    // as %C3%A9.
    const Case kCases[] = {
        {"echo", "/echo", false, true, "a=1&b=x%20y%26z&%C3%A9=%3D"},
        {"server error", "/status/500", false, false, ""},
        {"not found", "/status/404", false, false, ""},
        {"one 503", "/echo", true, false, ""},
        {"204 is an answer", "/status/204", false, true, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        ASSERT_TRUE(server.Reset());
        if (c.bFault503) {
            // Only one request is refused, so a repeated POST would be echoed and reported as
            // success. Failure with a count of 1 therefore proves that nothing was resent.
            ASSERT_TRUE(server.Fault("status", c.strPath, "503", 1));
        }
        Outcome o;
        ASSERT_NE(pHost->StartRoutine(Post(server.Base() + c.strPath, {{"a", "1"}, {"b", "x y&z"}, {"\xC3\xA9", "="}}, o)), 0u);
        ASSERT_TRUE(RunUntil([&] { return o.Any(); }));
        Frames(3);
        EXPECT_EQ(o.nSuccess, c.bSuccess ? 1 : 0);
        EXPECT_EQ(o.nFail, c.bSuccess ? 0 : 1);
        EXPECT_EQ(o.strBody, c.strBody);
        EXPECT_EQ(server.CountFor(c.strPath, "POST"), 1);
    }
}

TEST_F(HttpFixture, TransportFailureBeforeSendingFallsBackForBothMethods) {
    // Nothing listens on a port we opened and closed: both attempts fail to connect.
    int nDeadPort = 0;
    {
        // The inner scope ends the server before the URL is used, leaving a port number that was
        // valid a moment ago.
        TestSupport::UpdateServer probe(tmp.Str());
        ASSERT_TRUE(probe.Ok());
        nDeadPort = probe.Port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(nDeadPort) + "/echo";
    Outcome g, p;
    pHost->StartRoutine(Get(url, g));
    pHost->StartRoutine(Post(url, {{"k", "v"}}, p));
    ASSERT_TRUE(RunUntil([&] { return g.Any() && p.Any(); }));
    Frames(3);
    EXPECT_EQ(g.nFail, 1);
    EXPECT_EQ(p.nFail, 1);
    EXPECT_EQ(g.nSuccess + p.nSuccess, 0);
}

TEST_F(HttpFixture, HttpsVerifiesTheChainAndTheHostName) {
    // The certificates are made once and shared by all rows; each row picks its certificate and
    // key by file name.
    ASSERT_TRUE(TestSupport::MakeTestCertificates(tmp.Str()));
    tmp.Write("www/file.txt", "secret");
    const std::string strCA = tmp.Str() + "/ca.pem";
    struct Case {
        const char* strName;
        const char* strCert;  // server certificate
        bool bTrustCA;
        bool bSuccess;
    };
    const Case kCases[] = {
        {"trusted chain, right host", "server", true, true},
        {"unknown root", "server", false, false},
        {"trusted chain, wrong host", "wrong", true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        TestSupport::UpdateServer::Options opt(tmp.Str() + "/www", tmp.Str() + "/" + c.strCert + ".pem", tmp.Str() + "/" + c.strCert + ".key", strCA);
        if (std::string(c.strCert) == "wrong") opt.strControlHost = "wrong.invalid";
        TestSupport::UpdateServer server(opt);
        ASSERT_TRUE(server.Ok());
        HttpSettings s;
        // Without this the default settings stay in force, and the test's own root is unknown to
        // the client.
        if (c.bTrustCA) s.strCAFile = strCA;
        // Set before the routines start and replaced in every row, so the trust given in the first
        // row does not carry over to the second.
        HttpRequest::SetSettings(s);
        Outcome g, p;
        pHost->StartRoutine(Get(server.Base() + "/file.txt", g));
        // Two routines with two attempts each give the 4 refused connections expected below. The
        // POST may be retried here because no request had been sent.
        pHost->StartRoutine(Post(server.Base() + "/echo", {{"k", "v"}}, p));
        ASSERT_TRUE(RunUntil([&] { return g.Any() && p.Any(); }));
        EXPECT_EQ(g.nSuccess, c.bSuccess ? 1 : 0);
        EXPECT_EQ(p.nSuccess, c.bSuccess ? 1 : 0);
        if (c.bSuccess) {
            EXPECT_EQ(g.strBody, "secret");
            EXPECT_EQ(p.strBody, "k=v");
            EXPECT_EQ(server.CountFor("/file.txt", "GET"), 1);
        } else {
            // Refused at the handshake, before any byte of a request: each routine tried twice.
            EXPECT_EQ(server.CountFor("", "TLS") + server.CountFor("", "IDLE"), 4);
            // A path is known only once a request has been read, so refused connections are
            // counted under an empty path and both real paths stay at zero.
            EXPECT_EQ(server.CountFor("/file.txt"), 0);
            EXPECT_EQ(server.CountFor("/echo"), 0);
        }
    }
}

TEST_F(HttpFixture, StoppedRoutineAbortsItsRequestsAndNeverCallsBack) {
    tmp.Write("www/slow.txt", "late");
    TestSupport::UpdateServer server(tmp.Str() + "/www");
    ASSERT_TRUE(server.Ok());
    struct Case { const char* strName; bool bInFallback; };
    const Case kCases[] = {{"during the first attempt", false}, {"during the fall-back", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        ASSERT_TRUE(server.Reset());
        if (c.bInFallback) {
            // Limited to one request, so the first attempt gets the 404 and the second one is left
            // to the stall.
            ASSERT_TRUE(server.Fault("status", "/slow.txt", "404", 1));
        }
        ASSERT_TRUE(server.Fault("stall", "/slow.txt", "3"));
        Outcome o;
        pHost->StartRoutine(Get(server.Base() + "/slow.txt", o));
        Frames(c.bInFallback ? 1 : 5);
        if (c.bInFallback) {
            // The 404 reply ends the first attempt; the fall-back then meets the stall.
            ASSERT_TRUE(RunUntil([&] { return Platform::WebRequest::InFlightCount() == 0; }));
            // The in-flight count covers engine requests only and is already zero while the
            // fall-back works. These frames let the routine notice the failure and enter its
            // fall-back before it is stopped.
            Frames(3);
        }
        const auto t0 = std::chrono::steady_clock::now();
        pHost->StopAllRoutines();
        // Stopping may have to end a worker that is waiting on a stalled reply, so the time it
        // takes is bounded.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
        EXPECT_EQ(Platform::WebRequest::InFlightCount(), 0u);
        // Frames after the stop give a late callback the chance to show itself.
        Frames(5);
        EXPECT_FALSE(o.Any());
    }
}

TEST(HttpRequestAddress, UpdateAddressesMustBeHttpsUnlessLoopbackIsAllowed) {
    struct Case { const char* strURL; bool bAllowLoopback; bool bAllowed; const char* strHost; };
    const Case kCases[] = {
        {"https://cdn.example.com/Update/Android", false, true, "cdn.example.com"},
        {"HTTPS://CDN.example.com:8443/x", false, true, "cdn.example.com"},
        {"http://cdn.example.com/x", true, false, "cdn.example.com"},
        {"http://127.0.0.1:8080/x", false, false, "127.0.0.1"},
        {"http://127.0.0.1:8080/x", true, true, "127.0.0.1"},
        {"http://[::1]:9/x", true, true, "::1"},
        {"http://localhost/x", true, true, "localhost"},
        {"http://127.0.0.1@evil.example/x", true, false, "evil.example"},
        {"http://evil.example/127.0.0.1", true, false, "evil.example"},
        {"ftp://127.0.0.1/x", true, false, "127.0.0.1"},
        {"file:///etc/passwd", true, false, ""},
        {"127.0.0.1/x", true, false, ""},
        {"", true, false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strURL);
        HttpSettings s;
        s.bAllowLoopbackHttp = c.bAllowLoopback;
        HttpRequest::SetSettings(s);
        EXPECT_EQ(HttpRequest::IsAllowedUpdateURL(c.strURL), c.bAllowed);
        EXPECT_EQ(HttpRequest::HostOf(c.strURL), c.strHost);
    }
    // This test has no fixture to restore the settings, so it does so itself.
    HttpRequest::SetSettings(HttpSettings{});
}

}  // namespace
