#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

// True when strURL starts with "<strScheme>://". Schemes compare case-insensitively (RFC 3986), so
// "Https://" is https: every scheme decision (what to open, whether a redirect may leave TLS)
// goes through here. strScheme is given in lower case.
bool UrlHasScheme(std::string_view strURL, std::string_view strScheme);

// A response head read one header line at a time, as the server sends it. A status line starts
// a new head (redirects and interim replies each send one); the blank line ends it.
struct HttpResponseHead {
    long nStatus = 0;             // 100..999; 0 until a status line, or for one out of range
    int64_t nContentLength = -1;  // -1: none given
    int64_t nRangeFirst = -1;     // "Content-Range: bytes a-b/c": a (>= 0, b >= a), else -1
    int64_t nRangeTotal = -1;     // c when it lies past b; -1 for "*", none or a size that cannot be
    bool bLocation = false;       // the head carries a Location
    bool bDone = false;           // a final head ended: 2xx and up, not a redirect with a Location
    void FeedLine(std::string_view strLine);  // one line, its CR LF included or not
};

// Process-wide transport rules shared by every HTTP client of the engine. Certificate checks
// (chain to a trusted root, dates, host name) are always on; only the trust store can change.
// Any thread may read them; set them on the main thread before requests start.
class WebSettings {
public:
    // A PEM bundle of trusted roots; empty means the system store.
    static void SetCAFile(const std::string& strPath);
    static std::string CAFile();
};

// The engine's asynchronous web request. Nothing moves until Poll() runs, which the frame
// driver calls once per frame (tests call it by hand). Redirects are followed (http and https
// only; an https request never follows a redirect to plain http). Main thread only.
// Requests are shared objects: the engine keeps one in flight alive until it completes or
// is aborted, so a caller may drop its reference at any time.
class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    enum class Result { InProgress, Success, ConnectionError, ProtocolError };
    using Form = std::vector<std::pair<std::string, std::string>>;  // fields in sending order

    static std::shared_ptr<WebRequest> Get(const std::string& strURL);
    // An "application/x-www-form-urlencoded" POST of the fields, in their order.
    static std::shared_ptr<WebRequest> Post(const std::string& strURL, const Form& form);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    void SetTimeout(int nSeconds) { m_nTimeout = nSeconds; }  // whole request; 0 = none
    int timeout() const { return m_nTimeout; }
    void SetRequestHeader(const std::string& strName, const std::string& strValue);
    // Starts the transfer (it makes progress in Poll). A second call does nothing.
    void SendWebRequest();
    // Stops an unfinished transfer: it ends as a ConnectionError with the error "Request aborted".
    void Abort();

    bool isDone() const { return m_result != Result::InProgress; }
    Result result() const { return m_result; }
    bool isNetworkError() const { return m_result == Result::ConnectionError; }
    bool isHttpError() const { return m_result == Result::ProtocolError; }  // a status of 400 or more
    long responseCode() const { return m_nResponseCode; }                    // 0 without a response
    const std::string& error() const { return m_strError; }
    const std::vector<uint8_t>& data() const { return m_data; }
    std::string text() const { return std::string(m_data.begin(), m_data.end()); }
    // True once any byte of the request went out: a failure after that may have reached the
    // server, so repeating a non-idempotent request is not safe.
    bool requestSent() const { return m_bRequestSent; }
    const std::string& url() const { return m_strURL; }

    // -- frame driver and tests --
    // Moves every request in flight; completes the finished ones. Never blocks.
    static void Poll();
    static size_t InFlightCount();

private:
    friend struct WebRequestAccess;
    explicit WebRequest(std::string strURL) : m_strURL(std::move(strURL)) {}
    void Finish(int nCurlCode);

    std::string m_strURL;
    bool m_bPost = false;
    std::string m_strBody;                   // the encoded form of a POST
    std::vector<std::string> m_lstHeaders;   // "Name: value"
    int m_nTimeout = 0;                      // seconds
    void* m_pEasy = nullptr;                 // the CURL handle while in flight
    void* m_pHeaderList = nullptr;           // curl_slist owned with the handle
    bool m_bStarted = false;
    Result m_result = Result::InProgress;
    long m_nResponseCode = 0;
    std::string m_strError;
    std::vector<uint8_t> m_data;
    bool m_bRequestSent = false;
};

// An HTTP GET read piece by piece, for downloads that must bound every wait. Two forms:
// blocking (Open, Read: opening waits for the response head at most the connect time-out, each
// Read at most its own time-out) and polled, for a caller on the main thread that must never
// hold a frame (Start, then PollOpen and ReadAvailable once per frame, none of which waits).
// Sizes and offsets are 64-bit. One thread at a time (not necessarily the main one).
class WebStream {
public:
    enum class Progress { Waiting, Ready, Failed };
    static constexpr int64_t kNoDataYet = -2;  // ReadAvailable: nothing new, and not stalled yet

    WebStream();
    ~WebStream();  // aborts an unfinished transfer
    WebStream(const WebStream&) = delete;
    WebStream& operator=(const WebStream&) = delete;

    // Sends the GET (with "Range: bytes=<nRangeStart>-" when nRangeStart > 0) and waits for the
    // response head. False on a transport failure or time-out (see error()); an HTTP status of
    // any value is a response and returns true.
    bool Open(const std::string& strURL, int64_t nRangeStart, int nConnectTimeoutMs);
    // The same request, without waiting: false only when it cannot even start (see error()).
    bool Start(const std::string& strURL, int64_t nRangeStart, int nConnectTimeoutMs);
    // Moves a started request on: Ready once the head is in (the fields below are set), Failed
    // on a transport failure or when the connect time-out passed without a head (see error()).
    Progress PollOpen();
    long statusCode() const { return m_nStatus; }
    // The Content-Length of the response; -1 when it carries none.
    int64_t contentLength() const { return m_nContentLength; }
    // From a "Content-Range: bytes a-b/c" header: a, and c (-1 when "*"); -1 and -1 without one.
    int64_t contentRangeStart() const { return m_nRangeFirst; }
    int64_t contentRangeTotal() const { return m_nRangeTotal; }
    // Reads up to nMax body bytes into pBuffer: > 0 bytes read, 0 at the end of the body, -1 on a
    // transport failure or when no byte came within nTimeoutMs.
    int64_t Read(uint8_t* pBuffer, int64_t nMax, int nTimeoutMs);
    // Read without waiting: what has arrived (> 0), 0 at the end, kNoDataYet when nothing came
    // since the last call, or -1 on a transport failure or when no byte has come for
    // nStallTimeoutMs since the head or the last bytes.
    int64_t ReadAvailable(uint8_t* pBuffer, int64_t nMax, int nStallTimeoutMs);
    // True after Read returned 0 because the transfer completed cleanly.
    bool atEnd() const { return m_bEnd; }
    void Close();
    const std::string& error() const { return m_strError; }
    // Streams started and not yet closed, in the whole process: a frame driver paces its frames
    // to the clock while a transfer waits on a server.
    static size_t OpenCount();

private:
    struct Impl;
    int64_t TakePending(uint8_t* pBuffer, int64_t nMax);
    int64_t Ended();
    std::unique_ptr<Impl> m_pImpl;
    bool m_bHead = false;  // PollOpen saw the head
    long m_nStatus = 0;
    int64_t m_nContentLength = -1;
    int64_t m_nRangeFirst = -1;
    int64_t m_nRangeTotal = -1;
    bool m_bEnd = false;
    std::string m_strError;
};

}  // namespace Platform
