/*
 * Sends raw HTTP requests with libcurl to a local UpdateServer and checks status, body and
 * headers, then the server's own log of the same requests. A second test waits for an idle server
 * to exit without being told to.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <thread>

#include "support/TempDir.h"
#include "support/UpdateServer.h"

namespace {

// The status stays 0 when the transfer itself fails, which no expected status matches.
struct Reply { long nStatus = 0; std::string strBody, strHeaders; };

// Serves both body and headers. libcurl takes any return value other than the size it passed as an
// error and ends the transfer.
size_t Append(char* p, size_t n, size_t m, void* user) {
    static_cast<std::string*>(user)->append(p, n * m);
    return n * m;
}

// A raw request, the path sent exactly as written.
Reply Fetch(const std::string& strURL, const char* pRange = nullptr) {
    Reply r;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, strURL.c_str());
    // Without this libcurl would fold "/../" away before sending, and the server would never see
    // the parent path.
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
    if (pRange) curl_easy_setopt(c, CURLOPT_RANGE, pRange);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.strBody);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Append);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.strHeaders);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.nStatus);
    curl_easy_cleanup(c);
    return r;
}

TEST(UpdateServer, ServesRangesAndStaysInsideItsRoot) {
    TestSupport::TempDir tmp;
    tmp.Write("secret.txt", "outside the root");
    tmp.Write("root/1.0.4/MaxResVersion.txt", "1.0.4,1008");
    TestSupport::UpdateServer server(tmp.Str() + "/root");
    ASSERT_TRUE(server.Ok());
    struct Case { const char* strName; const char* strPath; const char* pRange; long nStatus; const char* strBody; const char* strHeader; };
    // Range ends are inclusive: the file has 10 bytes, so "6-" means bytes 6 to 9, and a start of
    // 10 is already past the end.
    const Case kCases[] = {
        {"whole file, cache breaker ignored", "/1.0.4/MaxResVersion.txt?t=17", nullptr, 200, "1.0.4,1008", "Content-Length: 10"},
        {"open range", "/1.0.4/MaxResVersion.txt", "6-", 206, "1008", "Content-Range: bytes 6-9/10"},
        {"closed range", "/1.0.4/MaxResVersion.txt", "0-4", 206, "1.0.4", "Content-Range: bytes 0-4/10"},
        {"past the end", "/1.0.4/MaxResVersion.txt", "10-", 416, "", "Content-Range: bytes */10"},
        {"parent path", "/../secret.txt", nullptr, 404, "not found", ""},
        {"encoded parent path", "/%2e%2e/secret.txt", nullptr, 404, "not found", ""},
        {"status endpoint", "/status/418", nullptr, 418, "status 418", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        const Reply r = Fetch(server.Base() + c.strPath, c.pRange);
        EXPECT_EQ(r.nStatus, c.nStatus);
        EXPECT_EQ(r.strBody, c.strBody);
        // An empty expected header is found in any text, so those rows check no header.
        EXPECT_NE(r.strHeaders.find(c.strHeader), std::string::npos) << r.strHeaders;
    }
    const auto log = server.Log();
    // One entry per request in the order sent, which makes entry 1 the open range.
    ASSERT_EQ(log.size(), std::size(kCases));
    EXPECT_EQ(log[1].strRange, "bytes=6-");
    EXPECT_EQ(log[1].nStatus, 206);
}

TEST(UpdateServer, StopsByItselfWhenIdle) {
    TestSupport::TempDir tmp;
    TestSupport::UpdateServer server(TestSupport::UpdateServer::Options(tmp.Str(), "", "", "", 1));
    ASSERT_TRUE(server.Ok());
    EXPECT_FALSE(server.Exited());
    // The deadline turns a server that never exits into a failed check instead of a hanging test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.Exited() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(server.Exited());
}

}  // namespace
