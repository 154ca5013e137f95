/*
 * Requests and streams run against a local test server that can be told to redirect, stall, cut a
 * body short or ignore a range. A WebRequest is created, sent and then driven by repeated calls to
 * the static Poll until it is done. A WebStream has a waiting form, Open then Read, and a polled
 * one, Start then PollOpen then ReadAvailable. Faults are set on the server before the request
 * that should meet them, and the server is reset where an earlier fault would get in the way. Time
 * limits turn a hang into a failed check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/engine/WebRequest.h"
#include "support/TempDir.h"
#include "support/UpdateServer.h"

namespace {

using Platform::WebRequest;
using Platform::WebStream;

// Polls as the frame driver would, until the request is done or the limit passes.
bool PollUntilDone(const std::shared_ptr<WebRequest>& p, int nMaxMs = 15000) {
    // The steady clock is not moved by changes to the system time, so the limit holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMaxMs);
    while (!p->isDone()) {
        // Gives false instead of looping on, so the caller's ASSERT ends the test when a request
        // never finishes.
        if (std::chrono::steady_clock::now() > deadline) return false;
        WebRequest::Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Starts a server just to be given a port, then lets it go on return, which leaves a port with
// nobody listening. If the server did not start, port 1 is used instead.
int DeadPort() {
    TestSupport::TempDir tmp;
    TestSupport::UpdateServer probe(tmp.Str());
    return probe.Ok() ? probe.Port() : 1;
}

struct WebFixture : ::testing::Test {
    TestSupport::TempDir tmp;
    // Declared after tmp and so destroyed before it: the server goes away while its folder still
    // exists.
    std::unique_ptr<TestSupport::UpdateServer> pServer;
    std::string strBig;
    void SetUp() override {
        // The CA file is set without an object and so applies beyond one request. Setting it here
        // keeps a file chosen by another test from carrying over.
        Platform::WebSettings::SetCAFile("");
        tmp.Write("www/f.txt", "hello");
        // Steps of 7 through 26 letters visit each letter before repeating: a, h, o, v, c and so
        // on. Byte 0 is 'a' but byte 1000 is 'g', so a body that starts at the wrong offset shows
        // up in the comparison.
        for (int i = 0; i < 50000; ++i) strBig += static_cast<char>('a' + (i * 7) % 26);
        tmp.Write("www/big.bin", strBig);
        pServer = std::make_unique<TestSupport::UpdateServer>(tmp.Str() + "/www");
        ASSERT_TRUE(pServer->Ok());
    }
};

TEST_F(WebFixture, RequestOutcomes) {
    ASSERT_TRUE(pServer->Fault("redirect", "/moved.txt", pServer->Base() + "/f.txt"));
    struct Case {
        // nCode is 0 when no response came at all. bSent tells whether the request went out, which
        // is true even when the answer is an error.
        const char* strName;
        std::string strURL;
        WebRequest::Result result;
        long nCode;
        const char* strBody;
        bool bSent;
    };
    // An answer with an error status is a ProtocolError and keeps its code and body; no answer at
    // all is a ConnectionError with code 0 and no text. A followed redirect reports the final 200,
    // not the status of the redirect itself.
    const Case kCases[] = {
        {"file", pServer->Base() + "/f.txt", WebRequest::Result::Success, 200, "hello", true},
        {"not found", pServer->Base() + "/status/404", WebRequest::Result::ProtocolError, 404, "status 404", true},
        {"no content", pServer->Base() + "/status/204", WebRequest::Result::Success, 204, "", true},
        {"redirect followed", pServer->Base() + "/moved.txt", WebRequest::Result::Success, 200, "hello", true},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(DeadPort()) + "/f.txt", WebRequest::Result::ConnectionError, 0, "", false},
        {"not http", "file:///etc/hostname", WebRequest::Result::ConnectionError, 0, "", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        auto p = WebRequest::Get(c.strURL);
        p->SetTimeout(30);
        // Get only prepares the request; nothing is under way until SendWebRequest.
        EXPECT_FALSE(p->isDone());
        p->SendWebRequest();
        ASSERT_TRUE(PollUntilDone(p));
        EXPECT_EQ(p->result(), c.result);
        EXPECT_EQ(p->responseCode(), c.nCode);
        EXPECT_EQ(p->text(), c.strBody);
        EXPECT_EQ(p->requestSent(), c.bSent);
        // Both flags follow from the result, and on success neither is set.
        EXPECT_EQ(p->isNetworkError(), c.result == WebRequest::Result::ConnectionError);
        EXPECT_EQ(p->isHttpError(), c.result == WebRequest::Result::ProtocolError);
        if (c.result == WebRequest::Result::ConnectionError) {
            EXPECT_FALSE(p->error().empty());
        }
    }
    // Finished requests, failed ones included, must have left the set in flight.
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);
}

TEST_F(WebFixture, PostSendsTheFormInOrder) {
    auto p = WebRequest::Post(pServer->Base() + "/echo", {{"z", "1"}, {"a", "b c"}, {"k&", "=v"}});
    p->SendWebRequest();
    ASSERT_TRUE(PollUntilDone(p));
    EXPECT_EQ(p->result(), WebRequest::Result::Success);
    // The fields keep the order given, z before a, and are not sorted. Keys and values are both
    // encoded: a space becomes %20 and not a plus sign, and the & and = inside a field become %26
    // and %3D, so they cannot be taken for separators.
    EXPECT_EQ(p->text(), "z=1&a=b%20c&k%26=%3Dv");
    EXPECT_EQ(pServer->CountFor("/echo", "POST"), 1);
}

TEST_F(WebFixture, AbortTimeOutAndDroppedRequests) {
    // Holds back /f.txt for 3 s; both the aborted and the timed-out request below run into it.
    ASSERT_TRUE(pServer->Fault("stall", "/f.txt", "3"));
    // Aborted: done at once, nothing left in flight.
    auto pAbort = WebRequest::Get(pServer->Base() + "/f.txt");
    pAbort->SendWebRequest();
    // One poll first, so that the abort meets a request that has already been driven.
    WebRequest::Poll();
    pAbort->Abort();
    // No poll comes between the abort and this check: Abort itself must finish the request.
    EXPECT_TRUE(pAbort->isDone());
    EXPECT_EQ(pAbort->error(), "Request aborted");
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);

    // Timed out after its own limit, well before the stall ends.
    auto pSlow = WebRequest::Get(pServer->Base() + "/f.txt");
    pSlow->SetTimeout(1);
    const auto t0 = std::chrono::steady_clock::now();
    pSlow->SendWebRequest();
    ASSERT_TRUE(PollUntilDone(pSlow));
    EXPECT_TRUE(pSlow->isNetworkError());
    // Just under the 3 s stall, so a request that ended only because the server answered at last
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2900));

    // Dropped by its caller: the engine keeps it until it ends, then lets it go.
    {
        auto pDropped = WebRequest::Get(pServer->Base() + "/big.bin");
        pDropped->SendWebRequest();
    }
    // The only handle of the caller is gone and no poll has run since the send, so the request
    // must still be counted.
    EXPECT_EQ(WebRequest::InFlightCount(), 1u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // With no handle left to ask isDone(), the count in flight is the only sign that the request
    // has ended.
    while (WebRequest::InFlightCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        WebRequest::Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);
}

TEST_F(WebFixture, StreamHeadsRangesAndReads) {
    const int64_t nSize = static_cast<int64_t>(strBig.size());
    // nLength is the length of this response, not of the file: 49000 when 50000 bytes are asked
    // for from 1000. -1 stands for a value the response did not give.
    struct Case {
        const char* strName;
        const char* strFault;  // on /big.bin
        int64_t nRange;
        long nStatus;
        int64_t nLength, nRangeFirst, nRangeTotal;
        int64_t nBodyFrom;     // the body is strBig from here (-1: not read)
    };
    // Asking from 50000 is one past the last byte, 49999, so it gives 416, with the total size but
    // no start. When the server ignores the range it answers 200 and sends everything from byte 0.
    // A caller that resumes a download must therefore check the status before appending.
    const Case kCases[] = {
        {"whole", nullptr, 0, 200, nSize, -1, -1, 0},
        {"from 1000", nullptr, 1000, 206, nSize - 1000, 1000, nSize, 1000},
        {"past the end", nullptr, nSize, 416, 0, -1, nSize, -1},
        {"range ignored", "ignore_range", 1000, 200, nSize, -1, -1, 0},
        {"no length", "no_length", 0, 200, -1, -1, -1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Clears the fault of the case before, which would otherwise still act on /big.bin.
        ASSERT_TRUE(pServer->Reset());
        if (c.strFault) {
            ASSERT_TRUE(pServer->Fault(c.strFault, "/big.bin"));
        }
        WebStream s;
        // True means that a response head arrived, not that the request succeeded: the 416 case
        // opens as well.
        ASSERT_TRUE(s.Open(pServer->Base() + "/big.bin", c.nRange, 5000));
        EXPECT_EQ(s.statusCode(), c.nStatus);
        EXPECT_EQ(s.contentLength(), c.nLength);
        EXPECT_EQ(s.contentRangeStart(), c.nRangeFirst);
        EXPECT_EQ(s.contentRangeTotal(), c.nRangeTotal);
        if (c.nBodyFrom < 0) continue;
        std::string body;
        // 777 does not divide 50000: the whole body is 64 full buffers and 272 bytes, so a partly
        // filled read must occur.
        uint8_t buf[777];
        for (;;) {
            // A read may return fewer bytes than asked for. 0 is the end of the body and a
            // negative value a failure, so the two must not be treated alike.
            const int64_t n = s.Read(buf, sizeof buf, 5000);
            ASSERT_GE(n, 0) << s.error();
            ASSERT_LE(n, static_cast<int64_t>(sizeof buf));
            if (n == 0) break;
            body.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        }
        EXPECT_TRUE(s.atEnd());
        EXPECT_EQ(body, strBig.substr(static_cast<size_t>(c.nBodyFrom)));
    }
}

TEST_F(WebFixture, StreamFailuresAreBounded) {
    {
        WebStream s;
        EXPECT_FALSE(s.Open("http://127.0.0.1:" + std::to_string(DeadPort()) + "/big.bin", 0, 2000));
        EXPECT_FALSE(s.error().empty());
        uint8_t b[4];
        // After a failed open a read reports failure too, and does not look like an empty body.
        EXPECT_EQ(s.Read(b, 4, 10), -1);
    }
    {
        // The body breaks off: the bytes that came are read, then the failure.
        ASSERT_TRUE(pServer->Fault("cut", "/big.bin", "30000", 1));
        WebStream s;
        ASSERT_TRUE(s.Open(pServer->Base() + "/big.bin", 0, 5000));
        // The head still announces all 50000 bytes, although only 30000 will come.
        EXPECT_EQ(s.contentLength(), static_cast<int64_t>(strBig.size()));
        // n is declared outside the loop because its last value tells a clean end, 0, from a
        // broken body, -1.
        int64_t nGot = 0, n = 0;
        uint8_t buf[4096];
        while ((n = s.Read(buf, sizeof buf, 5000)) > 0) nGot += n;
        EXPECT_EQ(n, -1);
        EXPECT_EQ(nGot, 30000);
        EXPECT_FALSE(s.atEnd());
    }
    {
        // A stall longer than the read time-out: the read gives up in time.
        ASSERT_TRUE(pServer->Reset());
        ASSERT_TRUE(pServer->Fault("stall_body", "/big.bin", "100", 1, "3"));
        WebStream s;
        ASSERT_TRUE(s.Open(pServer->Base() + "/big.bin", 0, 5000));
        uint8_t buf[4096];
        int64_t n = s.Read(buf, sizeof buf, 2000);
        // The read hands over the 100 bytes that came and does not wait to fill the buffer.
        EXPECT_EQ(n, 100);
        const auto t0 = std::chrono::steady_clock::now();
        // Nothing more comes within 300 ms, so this read fails; the limit checked below leaves
        // room for a slow machine.
        n = s.Read(buf, sizeof buf, 300);
        EXPECT_EQ(n, -1);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    }
    {
        // A stalled head: Open gives up after its own time-out.
        ASSERT_TRUE(pServer->Reset());
        ASSERT_TRUE(pServer->Fault("stall", "/big.bin", "3", 1));
        WebStream s;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(s.Open(pServer->Base() + "/big.bin", 0, 400));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    }
}

// The polled form never holds its caller: a head or body that stalls gives "not yet" at once,
// each call short, until the data comes or the stall outlasts its time-out.
TEST_F(WebFixture, PolledStreamNeverWaits) {
    using Clock = std::chrono::steady_clock;
    // Polls as a frame would (a short sleep between calls); the longest single call and the result.
    auto PollOpen = [](WebStream& s, Clock::duration& longest) {
        // A guard against endless waiting: if it runs out, Waiting is returned and the caller's
        // check fails.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        WebStream::Progress e = WebStream::Progress::Waiting;
        while (e == WebStream::Progress::Waiting && Clock::now() < deadline) {
            const auto t0 = Clock::now();
            e = s.PollOpen();
            // Taken before the sleep, so only the time inside the call counts. The maximum goes
            // into the caller's variable, so one value can cover both the opening and the reading.
            longest = std::max(longest, Clock::now() - t0);
            if (e == WebStream::Progress::Waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return e;
    };
    auto ReadAll = [](WebStream& s, int nStallMs, Clock::duration& longest, std::string& strGot) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        uint8_t buf[4096];
        // Three outcomes besides data must be kept apart: nothing yet, the end (0) and failure
        // (-1). Only the first lets the loop go on, after a short sleep; when data came the next
        // call follows at once.
        int64_t n = WebStream::kNoDataYet;
        while (Clock::now() < deadline) {
            const auto t0 = Clock::now();
            n = s.ReadAvailable(buf, sizeof buf, nStallMs);
            longest = std::max(longest, Clock::now() - t0);
            if (n > 0) strGot.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
            else if (n != WebStream::kNoDataYet) break;
            else std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return n;
    };
    const auto kShort = std::chrono::milliseconds(250);  // far below every stall here
    {
        // The body stalls for 2 s after 100 bytes, then comes whole.
        ASSERT_TRUE(pServer->Fault("stall_body", "/big.bin", "100", 1, "2"));
        WebStream s;
        // Start returning true says only that the attempt has begun; PollOpen tells whether a head
        // arrived.
        ASSERT_TRUE(s.Start(pServer->Base() + "/big.bin", 0, 10000));
        Clock::duration longest{};
        ASSERT_EQ(PollOpen(s, longest), WebStream::Progress::Ready) << s.error();
        EXPECT_EQ(s.statusCode(), 200);
        EXPECT_EQ(WebStream::OpenCount(), 1u);
        std::string strGot;
        const auto t0 = Clock::now();
        // The stall limit of 10 s outlasts the 2 s stall, so the read gets past it and reaches the
        // end.
        EXPECT_EQ(ReadAll(s, 10000, longest, strGot), 0) << s.error();
        // Less than the full 2 s is asked for because the clock starts after the head was ready,
        // when part of the stall may already be over.
        EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(1500)) << "the stall happened";
        EXPECT_LT(longest, kShort) << "no call waited for the stalled body";
        EXPECT_EQ(strGot, strBig);
        EXPECT_TRUE(s.atEnd());
        s.Close();
        EXPECT_EQ(WebStream::OpenCount(), 0u);
    }
    {
        // A stall longer than the stall time-out ends the read with a failure, without a long call.
        ASSERT_TRUE(pServer->Reset());
        ASSERT_TRUE(pServer->Fault("stall_body", "/big.bin", "100", 1, "4"));
        WebStream s;
        ASSERT_TRUE(s.Start(pServer->Base() + "/big.bin", 0, 10000));
        Clock::duration longest{};
        ASSERT_EQ(PollOpen(s, longest), WebStream::Progress::Ready) << s.error();
        std::string strGot;
        // Here the limit of 500 ms is shorter than the 4 s stall. The 100 bytes that came before
        // it are still delivered.
        EXPECT_EQ(ReadAll(s, 500, longest, strGot), -1);
        EXPECT_EQ(strGot.size(), 100u);
        EXPECT_EQ(s.error(), "The read timed out");
        EXPECT_LT(longest, kShort);
    }
    {
        // A stalled head: waiting polls until the connect time-out, then a failure.
        ASSERT_TRUE(pServer->Reset());
        ASSERT_TRUE(pServer->Fault("stall", "/big.bin", "3", 1));
        WebStream s;
        ASSERT_TRUE(s.Start(pServer->Base() + "/big.bin", 0, 500));
        Clock::duration longest{};
        const auto t0 = Clock::now();
        EXPECT_EQ(PollOpen(s, longest), WebStream::Progress::Failed);
        // A little under the 500 ms limit, since t0 is taken after Start and some of that time may
        // have passed.
        EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(450));
        EXPECT_LT(longest, kShort);
        EXPECT_EQ(s.error(), "The response did not arrive in time");
        EXPECT_EQ(WebStream::OpenCount(), 0u) << "a failed open closes the stream";
    }
}

TEST(UrlScheme, ComparesCaseInsensitivelyAndNeedsTheSeparator) {
    struct Case { const char* strURL; const char* strScheme; bool bHas; };
    // The name must be followed by "://", so "https:a" and a bare "https" do not count. It must
    // also match in full: "httpx" is not "http", and a leading space is not skipped.
    const Case kCases[] = {
        {"https://a/b", "https", true},   {"Https://a/b", "https", true}, {"HTTPS://a", "https", true},
        {"http://a/b", "https", false},   {"http://a/b", "http", true},   {"HTTP://a", "http", true},
        {"https:a", "https", false},      {"https", "https", false},      {"", "http", false},
        {"httpx://a", "http", false},     {" https://a", "https", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strURL);
        EXPECT_EQ(Platform::UrlHasScheme(c.strURL, c.strScheme), c.bHas);
    }
}

TEST(WebRequestTls, VerifiedLinksNeverDowngrade) {
    TestSupport::TempDir tmp;
    // The certificates must exist before the TLS server below is started with them.
    ASSERT_TRUE(TestSupport::MakeTestCertificates(tmp.Str()));
    tmp.Write("www/f.txt", "hello");
    TestSupport::UpdateServer plain(tmp.Str() + "/www");
    TestSupport::UpdateServer tls(TestSupport::UpdateServer::Options(tmp.Str() + "/www", tmp.Str() + "/server.pem", tmp.Str() + "/server.key",
                                                                     tmp.Str() + "/ca.pem"));
    ASSERT_TRUE(plain.Ok());
    ASSERT_TRUE(tls.Ok());
    // The one redirect that leaves TLS: it points to the plain server, which would answer with the
    // same file.
    ASSERT_TRUE(tls.Fault("redirect", "/down.txt", plain.Base() + "/f.txt"));
    ASSERT_TRUE(tls.Fault("redirect", "/up.txt", tls.Base() + "/f.txt"));
    struct Case { const char* strName; std::string strURL; bool bTrust; bool bOk; };
    // The last case replaces the five letters of "https" with "Https" and keeps the rest of the
    // address. A test for the scheme that minds upper and lower case would miss it and let the
    // redirect through.
    const Case kCases[] = {
        {"trusted", tls.Base() + "/f.txt", true, true},
        {"untrusted root", tls.Base() + "/f.txt", false, false},
        {"https to https redirect", tls.Base() + "/up.txt", true, true},
        {"https to http redirect", tls.Base() + "/down.txt", true, false},
        {"https to http redirect, scheme in mixed case", "Https" + tls.Base().substr(5) + "/down.txt", true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        Platform::WebSettings::SetCAFile(c.bTrust ? tmp.Str() + "/ca.pem" : "");
        auto p = WebRequest::Get(c.strURL);
        p->SendWebRequest();
        ASSERT_TRUE(PollUntilDone(p));
        EXPECT_EQ(p->result() == WebRequest::Result::Success, c.bOk) << p->error();
        // The same address goes through a stream as well, since both ways of fetching must reach
        // the same verdict.
        WebStream s;
        const bool bOpened = s.Open(c.strURL, 0, 5000);
        // Open is true for any status, so 200 is required too; otherwise a redirect that was not
        // followed would pass as a success.
        EXPECT_EQ(bOpened && s.statusCode() == 200, c.bOk) << s.error();
    }
    // The plain server must not have been asked at all: a refusal made only after fetching over
    // http would show up here.
    EXPECT_EQ(plain.CountFor("/f.txt"), 0);
    // The setting outlives this test and names a file in its temporary folder, so it is put back.
    Platform::WebSettings::SetCAFile("");
}

}  // namespace
