/*
 * Runs HTTP transfers on libcurl in two ways. WebRequest objects share one multi handle:
 * SendWebRequest registers a transfer, and repeated Poll calls move all of them forward and settle
 * those that finished. A WebStream owns its handles and advances only inside its own calls: Start,
 * PollOpen until the head is in, then ReadAvailable or Read, and Close; Open joins the first two
 * and waits. Both take their common options from ApplyCommonOptions, while HttpResponseHead parses
 * the stream's response head.
 */
#include "platform/engine/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

namespace Platform {
namespace {

// Guards g_strCAFile, which is handed out as a copy so that no reader holds a reference outside
// the lock.
std::mutex g_settingsMutex;
std::string g_strCAFile;

// Must run before the first handle is made. call_once makes a second thread wait until the first
// has finished the setup.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The rules every engine transfer shares: verified TLS, http(s) only, no signals.
void ApplyCommonOptions(CURL* pEasy, const std::string& strURL, char* pErrorBuffer) {
    curl_easy_setopt(pEasy, CURLOPT_URL, strURL.c_str());
    // Without this libcurl may use signals for name lookup timeouts, which does not mix with
    // threads.
    curl_easy_setopt(pEasy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(pEasy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(pEasy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string strCA = WebSettings::CAFile();
    // With no path set, libcurl keeps its default certificate store.
    if (!strCA.empty()) curl_easy_setopt(pEasy, CURLOPT_CAINFO, strCA.c_str());
    curl_easy_setopt(pEasy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect must not downgrade a verified link to plain text.
    curl_easy_setopt(pEasy, CURLOPT_REDIR_PROTOCOLS_STR, UrlHasScheme(strURL, "https") ? "https" : "http,https");
    curl_easy_setopt(pEasy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(pEasy, CURLOPT_MAXREDIRS, 8L);
    // libcurl keeps this pointer, not a copy, so the buffer must live as long as the transfer and
    // must not sit on the caller's stack.
    curl_easy_setopt(pEasy, CURLOPT_ERRORBUFFER, pErrorBuffer);
    pErrorBuffer[0] = '\0';
}

// Joins libcurl's general text for the code with the detail from the transfer's buffer, if it
// wrote one.
std::string ErrorText(int nCode, const char* pErrorBuffer) {
    std::string s = curl_easy_strerror(static_cast<CURLcode>(nCode));
    if (pErrorBuffer && pErrorBuffer[0]) {
        s += ": ";
        s += pErrorBuffer;
    }
    return s;
}

}  // namespace

// Takes one header line at a time and builds up the state. With a redirect, "302" plus Location
// ends in a blank line without setting bDone; the following "HTTP/1.1 200 OK" resets all fields,
// and its own blank line sets bDone.
void HttpResponseHead::FeedLine(std::string_view strLine) {
    std::string line(strLine);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response head (after a redirect or an interim reply) replaces the last one.
        *this = HttpResponseHead{};
        const size_t sp = line.find(' ');
        if (sp != std::string::npos) {
            const long nCode = std::strtol(line.c_str() + sp + 1, nullptr, 10);
            // "HTTP/2 206" gives 206. An unusable status becomes 0, which the blank line below
            // does not accept as a finished head.
            nStatus = nCode >= 100 && nCode <= 999 ? nCode : 0;  // a status is three digits
        }
        return;
    }
    if (line.empty()) {
        // A 3xx reply counts as a redirect only with a Location, so a plain 304 still ends the
        // head. Interim 1xx replies stay open as well.
        const bool bRedirect = nStatus >= 300 && nStatus < 400 && bLocation;
        if (nStatus >= 200 && !bRedirect) bDone = true;
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    std::string name = line.substr(0, colon);
    // Header names ignore case, so they are lowered before the comparisons.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    // A value of blanks only is erased entirely, because find_first_not_of then returns npos.
    value.erase(0, value.find_first_not_of(" \t"));
    if (name == "content-length") {
        char* pEnd = nullptr;
        const long long v = std::strtoll(value.c_str(), &pEnd, 10);
        // Text without digits or a negative number leaves the length as it was.
        if (pEnd != value.c_str() && v >= 0) nContentLength = v;
    } else if (name == "location") {
        bLocation = true;
    } else if (name == "content-range") {
        long long a = -1, b = -1;
        char total[32] = {};
        if (value.rfind("bytes */", 0) == 0) {  // an unsatisfiable range names the size only
            nRangeFirst = -1;
            const long long v = std::strtoll(value.c_str() + 8, nullptr, 10);
            nRangeTotal = v >= 0 ? v : -1;
        } else if (std::sscanf(value.c_str(), "bytes %lld-%lld/%31s", &a, &b, total) == 3 && a >= 0 && b >= a) {
            nRangeFirst = a;
            const long long v = total[0] == '*' ? -1 : std::strtoll(total, nullptr, 10);
            nRangeTotal = v > b ? v : -1;  // a known size lies past the range's last byte
        }
    }
}

bool UrlHasScheme(std::string_view strURL, std::string_view strScheme) {
    // The length test comes first, since substr throws when its start lies past the end.
    if (strURL.size() < strScheme.size() + 3 || strURL.substr(strScheme.size(), 3) != "://") return false;
    for (size_t i = 0; i < strScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(strURL[i])) != strScheme[i]) return false;
    return true;
}

// Takes effect for transfers set up afterwards; those already running keep the path they started
// with.
void WebSettings::SetCAFile(const std::string& strPath) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_strCAFile = strPath;
}

std::string WebSettings::CAFile() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_strCAFile;
}

// ---------------------------------------------------------------------------------------------
// WebRequest

struct WebRequestAccess {
    // Keeps the request alive while libcurl holds a raw pointer to it as the write target, even if
    // the caller drops its own reference.
    struct InFlight {
        std::shared_ptr<WebRequest> pRequest;
        char errorBuffer[CURL_ERROR_SIZE];
    };
    struct State {
        CURLM* pMulti = nullptr;
        // Keyed by easy handle, because that is what libcurl names in a completion message. The
        // map has no lock, so sending, polling and aborting belong on one thread.
        std::map<CURL*, std::unique_ptr<InFlight>> mapInFlight;
    };
    // Never destroyed: a request still in flight at exit must not meet a dead multi handle.
    static State& Get() {
        static State* s = [] {
            GlobalInit();
            auto* p = new State;
            p->pMulti = curl_multi_init();
            return p;
        }();
        return *s;
    }
    static size_t OnWrite(char* pData, size_t nSize, size_t nCount, void* pUser) {
        auto* pReq = static_cast<WebRequest*>(pUser);
        const size_t n = nSize * nCount;
        pReq->m_data.insert(pReq->m_data.end(), pData, pData + n);
        // Returning any other count would make libcurl fail the transfer.
        return n;
    }
    // The easy handle goes first because it still refers to the header list. It must already be
    // out of the multi handle. Clearing both pointers lets the destructor call this again without
    // a double free.
    static void Release(WebRequest& r) {
        if (r.m_pEasy) curl_easy_cleanup(static_cast<CURL*>(r.m_pEasy));
        if (r.m_pHeaderList) curl_slist_free_all(static_cast<curl_slist*>(r.m_pHeaderList));
        r.m_pEasy = nullptr;
        r.m_pHeaderList = nullptr;
    }
};

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& strURL) {
    // Shared ownership is required: SendWebRequest and Abort call shared_from_this.
    return std::shared_ptr<WebRequest>(new WebRequest(strURL));
}

// Builds the body up front as escaped pairs: key "a b" with value "1&2" becomes "a%20b=1%262".
// Escaping keeps '&' and '=' inside the data from being read as separators.
std::shared_ptr<WebRequest> WebRequest::Post(const std::string& strURL, const Form& form) {
    std::shared_ptr<WebRequest> p(new WebRequest(strURL));
    p->m_bPost = true;
    GlobalInit();
    CURL* pEscaper = curl_easy_init();
    for (const auto& [strKey, strValue] : form) {
        if (!p->m_strBody.empty()) p->m_strBody += '&';
        char* k = curl_easy_escape(pEscaper, strKey.c_str(), static_cast<int>(strKey.size()));
        char* v = curl_easy_escape(pEscaper, strValue.c_str(), static_cast<int>(strValue.size()));
        p->m_strBody += k ? k : "";
        p->m_strBody += '=';
        p->m_strBody += v ? v : "";
        curl_free(k);
        curl_free(v);
    }
    curl_easy_cleanup(pEscaper);
    p->m_lstHeaders.push_back("Content-Type: application/x-www-form-urlencoded");
    return p;
}

WebRequest::~WebRequest() { WebRequestAccess::Release(*this); }

// A refused pair is dropped silently. Headers must be set before SendWebRequest, which builds the
// list handed to libcurl.
void WebRequest::SetRequestHeader(const std::string& strName, const std::string& strValue) {
    // A line break would smuggle a second header or request.
    if (strName.find_first_of("\r\n:") != std::string::npos || strValue.find_first_of("\r\n") != std::string::npos) return;
    m_lstHeaders.push_back(strName + ": " + strValue);
}

void WebRequest::SendWebRequest() {
    if (m_bStarted) return;
    // Set before anything can fail, so one object makes one attempt at most; trying again takes a
    // new request.
    m_bStarted = true;
    auto& st = WebRequestAccess::Get();
    CURL* pEasy = curl_easy_init();
    if (!pEasy || !st.pMulti) {
        if (pEasy) curl_easy_cleanup(pEasy);
        m_result = Result::ConnectionError;
        m_strError = "Cannot create the transfer";
        return;
    }
    auto pFlight = std::make_unique<WebRequestAccess::InFlight>();
    pFlight->pRequest = shared_from_this();
    ApplyCommonOptions(pEasy, m_strURL, pFlight->errorBuffer);
    curl_easy_setopt(pEasy, CURLOPT_WRITEFUNCTION, &WebRequestAccess::OnWrite);
    curl_easy_setopt(pEasy, CURLOPT_WRITEDATA, this);
    // Zero means no time limit to libcurl, and negative values are turned into it.
    curl_easy_setopt(pEasy, CURLOPT_TIMEOUT, static_cast<long>(std::max(0, m_nTimeout)));
    curl_slist* pList = nullptr;
    for (const std::string& h : m_lstHeaders) pList = curl_slist_append(pList, h.c_str());
    if (pList) curl_easy_setopt(pEasy, CURLOPT_HTTPHEADER, pList);
    if (m_bPost) {
        curl_easy_setopt(pEasy, CURLOPT_POST, 1L);
        curl_easy_setopt(pEasy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_strBody.size()));
        // libcurl does not copy this body, so m_strBody must stay unchanged until the transfer
        // ends. The explicit size above lets it hold any byte.
        curl_easy_setopt(pEasy, CURLOPT_POSTFIELDS, m_strBody.c_str());
        // Keep the one-shot nature of a POST: never re-send it on a redirect as a second POST.
        curl_easy_setopt(pEasy, CURLOPT_POSTREDIR, 0L);
    }
    m_pEasy = pEasy;
    m_pHeaderList = pList;
    // On failure the flight is not yet in the map and dies on return, so only the handle and the
    // header list need releasing.
    if (curl_multi_add_handle(st.pMulti, pEasy) != CURLM_OK) {
        WebRequestAccess::Release(*this);
        m_result = Result::ConnectionError;
        m_strError = "Cannot start the transfer";
        return;
    }
    // From here the map shares ownership. No data moves until Poll runs.
    st.mapInFlight.emplace(pEasy, std::move(pFlight));
}

void WebRequest::Abort() {
    if (isDone()) return;
    auto& st = WebRequestAccess::Get();
    auto it = st.mapInFlight.find(static_cast<CURL*>(m_pEasy));
    std::shared_ptr<WebRequest> keep = shared_from_this();  // the map entry may hold the last reference
    if (it != st.mapInFlight.end()) {
        // The handle has to leave the multi handle before Release frees it.
        curl_multi_remove_handle(st.pMulti, it->first);
        st.mapInFlight.erase(it);
    }
    WebRequestAccess::Release(*this);
    m_result = Result::ConnectionError;
    m_strError = "Request aborted";
}

// Reads its figures from the easy handle, so it must run before Release. For a libcurl failure it
// sets only the result; Poll adds the text.
void WebRequest::Finish(int nCurlCode) {
    CURL* pEasy = static_cast<CURL*>(m_pEasy);
    long nCode = 0;
    curl_easy_getinfo(pEasy, CURLINFO_RESPONSE_CODE, &nCode);
    long nRequestSize = 0;
    curl_easy_getinfo(pEasy, CURLINFO_REQUEST_SIZE, &nRequestSize);
    m_nResponseCode = nCode;
    // Tells a request that may have reached the server from one that failed earlier: a refused
    // connection has sent nothing and has no status.
    m_bRequestSent = nRequestSize > 0 || nCode > 0;
    if (nCurlCode != CURLE_OK) {
        m_result = Result::ConnectionError;
    } else if (nCode >= 400) {
        m_result = Result::ProtocolError;
        m_strError = "HTTP/1.1 " + std::to_string(nCode);
    } else {
        m_result = Result::Success;
    }
}

// Moves every request forward without waiting, then settles the finished ones. Call it regularly,
// since requests make no progress between calls.
void WebRequest::Poll() {
    auto& st = WebRequestAccess::Get();
    if (st.mapInFlight.empty()) return;
    int nRunning = 0;
    curl_multi_perform(st.pMulti, &nRunning);
    int nLeft = 0;
    while (CURLMsg* pMsg = curl_multi_info_read(st.pMulti, &nLeft)) {
        if (pMsg->msg != CURLMSG_DONE) continue;
        CURL* pEasy = pMsg->easy_handle;
        // Copied now because pMsg is no longer valid once the handle is removed below.
        const int nCode = pMsg->data.result;
        auto it = st.mapInFlight.find(pEasy);
        curl_multi_remove_handle(st.pMulti, pEasy);
        if (it == st.mapInFlight.end()) continue;
        // Taken out of the map before erasing, so the request and its error buffer survive until
        // the end of this pass.
        std::unique_ptr<WebRequestAccess::InFlight> pFlight = std::move(it->second);
        st.mapInFlight.erase(it);
        WebRequest& r = *pFlight->pRequest;
        r.Finish(nCode);
        if (nCode != CURLE_OK) r.m_strError = ErrorText(nCode, pFlight->errorBuffer);
        WebRequestAccess::Release(r);
    }
}

size_t WebRequest::InFlightCount() { return WebRequestAccess::Get().mapInFlight.size(); }

// ---------------------------------------------------------------------------------------------
// WebStream

struct WebStream::Impl {
    // A multi handle for this stream alone, so pumping it does not drive other transfers.
    CURLM* pMulti = nullptr;
    CURL* pEasy = nullptr;
    curl_slist* pHeaders = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::vector<uint8_t> pending;  // body bytes received and not yet read
    // Bytes before this offset are already read. They stay until everything is read, which saves
    // shifting the vector on each read.
    size_t nPendingOffset = 0;
    bool bPaused = false;
    bool bDone = false;            // the transfer ended (see nResult)
    int nResult = CURLE_OK;
    bool bHeadDone = false;
    HttpResponseHead head;         // the server's head lines, as they arrive
    int64_t nOpenDeadlineMs = 0;   // steady clock: the head must be in by then
    int64_t nLastByteMs = 0;       // steady clock: the head or the last body bytes came then

    static constexpr size_t kPauseAt = 256 * 1024;  // bounds memory when the reader lags

    static size_t OnWrite(char* pData, size_t nSize, size_t nCount, void* pUser) {
        auto* p = static_cast<Impl*>(pUser);
        const size_t n = nSize * nCount;
        // Body bytes prove the head is over, even if its lines did not mark it done.
        p->bHeadDone = true;
        // Checked before appending, so the unread bytes can pass the limit by up to one piece.
        if (p->pending.size() - p->nPendingOffset >= kPauseAt) {
            p->bPaused = true;
            // libcurl keeps the refused piece and delivers it again after the resume in
            // TakePending, so nothing is lost or stored twice.
            return CURL_WRITEFUNC_PAUSE;
        }
        p->pending.insert(p->pending.end(), pData, pData + n);
        return n;
    }

    static size_t OnHeader(char* pData, size_t nSize, size_t nCount, void* pUser) {
        auto* p = static_cast<Impl*>(pUser);
        const size_t n = nSize * nCount;
        p->head.FeedLine(std::string_view(pData, n));
        if (p->head.bDone) p->bHeadDone = true;
        return n;
    }

    // Runs the transfer for at most nWaitMs; returns after any progress.
    void Pump(int nWaitMs) {
        int nRunning = 0;
        curl_multi_perform(pMulti, &nRunning);
        Collect();
        if (bDone || nWaitMs <= 0) return;
        int nFds = 0;
        // Sleeps until a socket is ready or the time is up; the second perform then handles what
        // arrived.
        curl_multi_poll(pMulti, nullptr, 0, nWaitMs, &nFds);
        curl_multi_perform(pMulti, &nRunning);
        Collect();
    }

    // A finished transfer shows up only as a message, so this follows each perform in Pump.
    void Collect() {
        int nLeft = 0;
        while (CURLMsg* pMsg = curl_multi_info_read(pMulti, &nLeft)) {
            if (pMsg->msg != CURLMSG_DONE) continue;
            bDone = true;
            nResult = pMsg->data.result;
        }
    }

    // The easy handle leaves the multi handle before either is freed, and the header list goes
    // last because the easy handle may refer to it.
    void Cleanup() {
        if (pEasy) {
            if (pMulti) curl_multi_remove_handle(pMulti, pEasy);
            curl_easy_cleanup(pEasy);
        }
        if (pMulti) curl_multi_cleanup(pMulti);
        if (pHeaders) curl_slist_free_all(pHeaders);
        pEasy = nullptr;
        pMulti = nullptr;
        pHeaders = nullptr;
    }
    ~Impl() { Cleanup(); }
};

namespace {
// The steady clock keeps timeouts right when the system time is changed.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

namespace {
std::atomic<int> g_nOpenStreams{0};
}  // namespace

WebStream::WebStream() = default;
WebStream::~WebStream() { Close(); }

size_t WebStream::OpenCount() { return static_cast<size_t>(std::max(0, g_nOpenStreams.load())); }

// Begins a transfer and returns without waiting for the reply. Any earlier stream is closed first
// and its results are reset; -1 stands for an unknown size or range.
bool WebStream::Start(const std::string& strURL, int64_t nRangeStart, int nConnectTimeoutMs) {
    Close();
    GlobalInit();
    m_strError.clear();
    m_bEnd = false;
    m_bHead = false;
    m_nStatus = 0;
    m_nContentLength = m_nRangeFirst = m_nRangeTotal = -1;
    m_pImpl = std::make_unique<Impl>();
    // Paired with the decrement in Close, which acts only while m_pImpl exists. The failure paths
    // below therefore balance the count by calling Close.
    ++g_nOpenStreams;
    Impl& im = *m_pImpl;
    im.pMulti = curl_multi_init();
    im.pEasy = curl_easy_init();
    if (!im.pMulti || !im.pEasy) {
        m_strError = "Cannot create the transfer";
        Close();
        return false;
    }
    ApplyCommonOptions(im.pEasy, strURL, im.errorBuffer);
    curl_easy_setopt(im.pEasy, CURLOPT_WRITEFUNCTION, &Impl::OnWrite);
    curl_easy_setopt(im.pEasy, CURLOPT_WRITEDATA, &im);
    curl_easy_setopt(im.pEasy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(im.pEasy, CURLOPT_HEADERDATA, &im);
    curl_easy_setopt(im.pEasy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, nConnectTimeoutMs)));
    // A start of 500 asks for "500-", from that byte to the end; zero or less requests the whole
    // resource.
    if (nRangeStart > 0) {
        const std::string strRange = std::to_string(nRangeStart) + "-";
        curl_easy_setopt(im.pEasy, CURLOPT_RANGE, strRange.c_str());  // copied by libcurl
    }
    if (curl_multi_add_handle(im.pMulti, im.pEasy) != CURLM_OK) {
        m_strError = "Cannot start the transfer";
        Close();
        return false;
    }
    // Covers the wait for the response head too, which the connect timeout above does not.
    im.nOpenDeadlineMs = NowMs() + std::max(1, nConnectTimeoutMs);
    im.Pump(0);
    return true;
}

// Makes one step without blocking. Failures close the stream but keep m_strError; once Ready,
// later calls return Ready at once.
WebStream::Progress WebStream::PollOpen() {
    if (!m_pImpl) {
        if (m_strError.empty()) m_strError = "The stream is closed";
        return Progress::Failed;
    }
    if (m_bHead) return Progress::Ready;
    Impl& im = *m_pImpl;
    if (!im.bHeadDone && !im.bDone) im.Pump(0);
    // A head that arrived is a response, even when the body broke off right after it: the
    // reader meets that failure at its Read.
    if (!im.bHeadDone && im.bDone && im.nResult != CURLE_OK) {
        m_strError = ErrorText(im.nResult, im.errorBuffer);
        Close();
        return Progress::Failed;
    }
    if (!im.bHeadDone && !im.bDone) {
        if (NowMs() < im.nOpenDeadlineMs) return Progress::Waiting;
        m_strError = "The response did not arrive in time";
        Close();
        return Progress::Failed;
    }
    m_bHead = true;
    // Copied out of Impl so that the values remain readable after Close.
    m_nStatus = im.head.nStatus;
    m_nContentLength = im.head.nContentLength;
    m_nRangeFirst = im.head.nRangeFirst;
    m_nRangeTotal = im.head.nRangeTotal;
    // The stall time of ReadAvailable counts from here until the first body bytes are taken.
    im.nLastByteMs = NowMs();
    return Progress::Ready;
}

bool WebStream::Open(const std::string& strURL, int64_t nRangeStart, int nConnectTimeoutMs) {
    if (!Start(strURL, nRangeStart, nConnectTimeoutMs)) return false;
    for (;;) {
        const Progress e = PollOpen();
        if (e != Progress::Waiting) return e == Progress::Ready;
        const int64_t nLeft = m_pImpl->nOpenDeadlineMs - NowMs();
        // At least 1 ms, since Pump does not wait for 0, and at most 100 ms per turn so the
        // deadline is checked often.
        m_pImpl->Pump(static_cast<int>(std::clamp<int64_t>(nLeft, 1, 100)));
    }
}

// Called only with unread bytes and a positive nMax. For nMax 100 with 30 bytes waiting and 50
// more arriving in the pump, it returns 80 once a further pump brings nothing.
int64_t WebStream::TakePending(uint8_t* pBuffer, int64_t nMax) {
    Impl& im = *m_pImpl;
    // Take what is here, then whatever more arrives without waiting, up to nMax.
    int64_t nCopied = 0;
    for (;;) {
        const size_t nHave = im.pending.size() - im.nPendingOffset;
        const size_t n = static_cast<size_t>(std::min<int64_t>(nMax - nCopied, static_cast<int64_t>(nHave)));
        std::memcpy(pBuffer + nCopied, im.pending.data() + im.nPendingOffset, n);
        nCopied += static_cast<int64_t>(n);
        im.nPendingOffset += n;
        if (im.nPendingOffset == im.pending.size()) {
            im.pending.clear();
            im.nPendingOffset = 0;
        }
        if (im.bPaused && im.pending.size() - im.nPendingOffset < Impl::kPauseAt) {
            // Cleared before resuming, because the resume may call OnWrite at once and set it
            // again.
            im.bPaused = false;
            curl_easy_pause(im.pEasy, CURLPAUSE_CONT);  // may deliver the held piece at once
        }
        if (nCopied >= nMax || im.bDone) break;
        if (im.pending.size() == im.nPendingOffset) {
            im.Pump(0);
            if (im.pending.size() == im.nPendingOffset) break;
        }
    }
    im.nLastByteMs = NowMs();
    return nCopied;
}

// A read's answer once the transfer is over and nothing is left to hand out.
int64_t WebStream::Ended() {
    // Only a clean end gives 0 and sets m_bEnd; a broken transfer gives -1, after the bytes
    // received before the break were handed out.
    if (m_pImpl->nResult == CURLE_OK) {
        m_bEnd = true;
        return 0;
    }
    m_strError = ErrorText(m_pImpl->nResult, m_pImpl->errorBuffer);
    return -1;
}

// Does not wait. It returns a byte count, 0 at the end, -1 on failure or kNoDataYet. Waiting bytes
// come before the end or an error.
int64_t WebStream::ReadAvailable(uint8_t* pBuffer, int64_t nMax, int nStallTimeoutMs) {
    if (!m_pImpl) {
        if (m_strError.empty()) m_strError = "The stream is closed";
        return -1;
    }
    Impl& im = *m_pImpl;
    if (im.pending.size() == im.nPendingOffset && !im.bDone) im.Pump(0);
    if (im.pending.size() > im.nPendingOffset && nMax > 0) return TakePending(pBuffer, nMax);
    if (im.bDone) return Ended();
    // Measured from the last bytes taken, across calls; a timeout of 0 fails as soon as nothing is
    // waiting.
    if (NowMs() - im.nLastByteMs >= std::max(0, nStallTimeoutMs)) {
        m_strError = "The read timed out";
        return -1;
    }
    return kNoDataYet;
}

// Waits for the first bytes and returns what is there, which can be less than nMax. The time limit
// covers this one call.
int64_t WebStream::Read(uint8_t* pBuffer, int64_t nMax, int nTimeoutMs) {
    if (!m_pImpl) {
        if (m_strError.empty()) m_strError = "The stream is closed";
        return -1;
    }
    Impl& im = *m_pImpl;
    const int64_t nDeadline = NowMs() + std::max(0, nTimeoutMs);
    for (;;) {
        if (im.pending.size() > im.nPendingOffset && nMax > 0) return TakePending(pBuffer, nMax);
        if (im.bDone) return Ended();
        const int64_t nLeft = nDeadline - NowMs();
        if (nLeft <= 0) {
            // The stream stays open, so a later call can go on from the same place.
            m_strError = "The read timed out";
            return -1;
        }
        im.Pump(static_cast<int>(std::min<int64_t>(nLeft, 100)));
    }
}

// Can be called repeatedly. It drops the handles and unread bytes but leaves the error text and
// response values.
void WebStream::Close() {
    if (!m_pImpl) return;
    m_pImpl.reset();
    --g_nOpenStreams;
}

}  // namespace Platform
