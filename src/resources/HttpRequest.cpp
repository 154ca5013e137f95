/*
 * Runs GET and form POST requests as routines polled once per frame, with a libcurl transfer on
 * its own thread as the second attempt. The routine's frame owns both attempts, so destroying it
 * aborts the engine request or cancels and joins the worker. The worker hands over status and body
 * through plain fields published by one atomic flag, which the routine must see set before reading
 * them. Settings live behind a mutex and are handed out as copies, and the address checks at the
 * end use them to decide which update addresses are acceptable.
 */
#include "resources/HttpRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/engine/WebRequest.h"

namespace {

std::mutex g_settingsMutex;
HttpSettings g_settings;
// Fall-back transfers from their start until their result is there: the engine's own count of
// requests in flight does not see them.
std::atomic<int> g_nFallbacksInFlight{0};

// The second client: one libcurl easy transfer on its own thread. The routine polls Done() once
// per frame; destroying the worker cancels the transfer and joins, so the thread never outlives
// the routine that owns it.
class FallbackWorker {
public:
    FallbackWorker(std::string strURL, bool bPost, std::string strBody, int nTimeoutSeconds)
        : m_strURL(std::move(strURL)), m_bPost(bPost), m_strBody(std::move(strBody)), m_nTimeout(nTimeoutSeconds) {
        ++g_nFallbacksInFlight;  // from now: the thread may take a while to start
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (...) {
            // A constructor that throws gets no destructor call and Run() never started, so the
            // count must be taken back here.
            --g_nFallbacksInFlight;
            throw;
        }
    }
    ~FallbackWorker() {
        // The flag must be set before the join: OnProgress then returns 1, which makes
        // curl_easy_perform stop. Without it the join would last until the transfer ended or timed
        // out.
        m_bCancel = true;
        if (m_thread.joinable()) m_thread.join();
    }
    FallbackWorker(const FallbackWorker&) = delete;
    FallbackWorker& operator=(const FallbackWorker&) = delete;

    // The acquire pairs with the release store at the end of Run(), so a true result also makes
    // the status, body and completion flag visible to the caller.
    bool Done() const { return m_bDone.load(std::memory_order_acquire); }
    // Valid once Done(): the status (0 without a response) and the body.
    long Status() const { return m_nStatus; }
    const std::vector<uint8_t>& Body() const { return m_body; }
    bool Completed() const { return m_bCompleted; }

private:
    // May be called many times per transfer, so the body is appended to. Returning a count other
    // than n * m would make libcurl end the transfer with a write error.
    static size_t OnWrite(char* p, size_t n, size_t m, void* user) {
        auto* self = static_cast<FallbackWorker*>(user);
        self->m_body.insert(self->m_body.end(), p, p + n * m);
        return n * m;
    }
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<FallbackWorker*>(user)->m_bCancel.load() ? 1 : 0;
    }

    void Run() {
        CURL* c = curl_easy_init();
        if (c) {
            curl_easy_setopt(c, CURLOPT_URL, m_strURL.c_str());
            // Keeps libcurl from using signals for time-outs, which must not happen in a process
            // with several threads.
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
            const std::string strCA = Platform::WebSettings::CAFile();
            if (!strCA.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, strCA.c_str());
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
            const bool bHttps = Platform::UrlHasScheme(m_strURL, "https");
            // A transfer that began on https may only be redirected to https, while one that began
            // on http may also move up to https.
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, bHttps ? "https" : "http,https");
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(c, CURLOPT_MAXREDIRS, 8L);
            // Zero would mean no limit to libcurl, so zero and negative settings become 30
            // seconds.
            curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(m_nTimeout > 0 ? m_nTimeout : 30));
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
            // Progress calls are off by default; without this line OnProgress would never run and
            // cancelling would have no effect.
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
            curl_slist* pHeaders = nullptr;
            if (m_bPost) {
                pHeaders = curl_slist_append(pHeaders, "Content-Type: application/x-www-form-urlencoded");
                curl_easy_setopt(c, CURLOPT_HTTPHEADER, pHeaders);
                curl_easy_setopt(c, CURLOPT_POST, 1L);
                curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_strBody.size()));
                // libcurl keeps only the pointer, so the text must outlive the transfer; the const
                // member does.
                curl_easy_setopt(c, CURLOPT_POSTFIELDS, m_strBody.c_str());
            }
            const CURLcode rc = curl_easy_perform(c);
            long nStatus = 0;
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &nStatus);
            m_nStatus = nStatus;
            // Tells only that the transfer ran to its end: a 404 is completed too, so callers also
            // test the status.
            m_bCompleted = rc == CURLE_OK;
            curl_easy_cleanup(c);
            if (pHeaders) curl_slist_free_all(pHeaders);
        }
        // Reached even when no curl handle could be made; the status is then 0 and Completed()
        // false, so the polling routine ends in its failure branch. No result field may be written
        // after this store.
        m_bDone.store(true, std::memory_order_release);
        --g_nFallbacksInFlight;
    }

    const std::string m_strURL;
    const bool m_bPost;
    const std::string m_strBody;
    const int m_nTimeout;
    // Written by the worker before m_bDone; read by the main thread after it.
    long m_nStatus = 0;
    bool m_bCompleted = false;
    std::vector<uint8_t> m_body;
    std::atomic<bool> m_bDone{false};
    std::atomic<bool> m_bCancel{false};
    std::thread m_thread;  // last: starts once everything above exists
};

// Stops an engine request still in flight when its routine goes away early.
struct AbortOnExit {
    std::shared_ptr<Platform::WebRequest> pRequest;
    ~AbortOnExit() {
        if (pRequest && !pRequest->isDone()) pRequest->Abort();
    }
};

// Joins the fields in order as escaped key=value pairs: ("a b", "1&2") then ("c", "") gives
// "a%20b=1%262&c=". Each pair adds at least its '=', so testing for a non-empty result is enough
// to place the '&'.
std::string EncodeForm(const HttpRequest::FormFields& fields) {
    std::string out;
    CURL* c = curl_easy_init();
    for (const auto& [k, v] : fields) {
        if (!out.empty()) out += '&';
        char* pk = curl_easy_escape(c, k.c_str(), static_cast<int>(k.size()));
        char* pv = curl_easy_escape(c, v.c_str(), static_cast<int>(v.size()));
        out += pk ? pk : "";
        out += '=';
        out += pv ? pv : "";
        curl_free(pk);
        curl_free(pv);
    }
    if (c) curl_easy_cleanup(c);
    return out;
}

}  // namespace

Platform::Routine HttpRequest::OnHttpGet(std::string strURL, BytesAction actionSuccess, FailAction actionFail) {
    {
        auto pRequest = Platform::WebRequest::Get(strURL);
        pRequest->SetTimeout(WEB_GET_TIMEOUT);
        AbortOnExit guard{pRequest};
        pRequest->SendWebRequest();
        while (!pRequest->isDone()) co_await Platform::WaitFrame{};
        // An empty body counts as a failure here, so a 200 without bytes goes on to the second
        // client. That client's answer is judged by status alone, and an empty 2xx body is then a
        // success.
        if (!pRequest->isNetworkError() && !pRequest->isHttpError() && !pRequest->data().empty()) {
            // The callback comes one frame after completion, never in the frame of completion.
            co_await Platform::WaitFrame{};
            if (actionSuccess) actionSuccess(pRequest->data());
            co_return;
        }
    }
    // The thread starts inside this constructor, and the time-out is read once, so later settings
    // do not affect a running transfer.
    auto pFallback = std::make_shared<FallbackWorker>(strURL, false, std::string(), Settings().nFallbackTimeoutSeconds);
    while (!pFallback->Done()) co_await Platform::WaitFrame{};
    if (pFallback->Completed() && IsHttpOK(pFallback->Status())) {
        if (actionSuccess) actionSuccess(pFallback->Body());
    } else if (actionFail) {
        actionFail();
    }
}

Platform::Routine HttpRequest::OnHttpPost(std::string strURL, FormFields formFields, TextAction actionSuccess, FailAction actionFail) {
    {
        auto pRequest = Platform::WebRequest::Post(strURL, formFields);
        pRequest->SetTimeout(WEB_GET_TIMEOUT);
        AbortOnExit guard{pRequest};
        pRequest->SendWebRequest();
        while (!pRequest->isDone()) co_await Platform::WaitFrame{};
        // Any response below 400 is the server's answer, an empty body included: posting again
        // would repeat whatever the first POST already did there.
        if (!pRequest->isNetworkError() && !pRequest->isHttpError()) {
            co_await Platform::WaitFrame{};
            if (actionSuccess) actionSuccess(pRequest->text());
            co_return;
        }
        // An error status such as 500 ends the routine here, in the same step and without the
        // extra frame a success waits.
        if (pRequest->isHttpError() || pRequest->requestSent()) {
            if (actionFail) actionFail();
            co_return;
        }
    }
    auto pFallback = std::make_shared<FallbackWorker>(strURL, true, EncodeForm(formFields), Settings().nFallbackTimeoutSeconds);
    while (!pFallback->Done()) co_await Platform::WaitFrame{};
    if (pFallback->Completed() && IsHttpOK(pFallback->Status())) {
        if (actionSuccess) actionSuccess(std::string(pFallback->Body().begin(), pFallback->Body().end()));
    } else if (actionFail) {
        actionFail();
    }
}

// Clamped before the cast, because a negative int would turn into a huge size_t.
size_t HttpRequest::FallbacksInFlight() { return static_cast<size_t>(std::max(0, g_nFallbacksInFlight.load())); }

void HttpRequest::SetSettings(const HttpSettings& settings) {
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        g_settings = settings;
    }
    // Called after the lock is released, so g_settingsMutex is not held during the engine call.
    Platform::WebSettings::SetCAFile(settings.strCAFile);
}

HttpSettings HttpRequest::Settings() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_settings;
}

std::string HttpRequest::HostOf(const std::string& strURL) {
    const size_t nScheme = strURL.find("://");
    if (nScheme == std::string::npos) return {};
    const size_t nStart = nScheme + 3;
    const size_t nEnd = strURL.find_first_of("/?#", nStart);
    // Cutting at the first '/', '?' or '#' comes before the search for '@', so an '@' in a path or
    // query cannot be taken for the end of the user part. "User@Host:8080" becomes "Host:8080"
    // below and finally "host".
    std::string authority = strURL.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
    const size_t nAt = authority.rfind('@');
    if (nAt != std::string::npos) authority.erase(0, nAt + 1);
    // A bracketed IPv6 host contains colons, so it must be handled before the port is cut at the
    // first ':'. For "[::1]:80" the bracket closes at index 4 and three characters from index 1
    // are returned; an unclosed bracket gives an empty host.
    if (!authority.empty() && authority[0] == '[') {
        const size_t nClose = authority.find(']');
        return nClose == std::string::npos ? std::string() : authority.substr(1, nClose - 1);
    }
    std::string host = authority.substr(0, authority.find(':'));
    for (char& ch : host) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return host;
}

bool HttpRequest::IsAllowedUpdateURL(const std::string& strURL) {
    if (HostOf(strURL).empty()) return false;
    if (Platform::UrlHasScheme(strURL, "https")) return true;
    if (!Platform::UrlHasScheme(strURL, "http") || !Settings().bAllowLoopbackHttp) return false;
    const std::string host = HostOf(strURL);
    // Compares the whole host, already in lower case, so a longer name that merely begins with
    // "localhost" is refused.
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}
