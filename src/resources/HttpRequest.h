#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Routine.h"

// Transport settings of the resource update and the HTTP routines, in one place.
struct HttpSettings {
    // PEM file of the trusted roots for every HTTPS link of the client (engine requests, the
    // fall-back client, the package download). Empty: the system's trust store. Certificate
    // checks themselves (chain, dates, host name) cannot be switched off.
    std::string strCAFile;
    // When true, an update package whose description carries no "sha256" attribute is refused
    // (308). A package that carries one is always checked.
    bool bRequireSha256 = false;
    // Tests only: update and package addresses may be plain http when their host is a loopback
    // address (127.0.0.1, ::1, localhost). Otherwise they must be https.
    bool bAllowLoopbackHttp = false;
    // Whole-request time-out of the fall-back attempt, in seconds.
    int nFallbackTimeoutSeconds = 30;
};

// The two request routines of the client: a GET that delivers the body bytes and a form POST
// that delivers the body text. Each first tries the engine's web request (time-out
// WEB_GET_TIMEOUT) and, when that fails, makes one more attempt with a second client on a
// worker thread. Exactly one of the two callbacks runs (an absent one is skipped), always on the
// main thread inside a step of the routine. The routines log nothing; callers log in their words.
// Main thread only.
class HttpRequest {
public:
    static constexpr int WEB_GET_TIMEOUT = 30;  // seconds, first attempt of both routines

    using BytesAction = std::function<void(const std::vector<uint8_t>&)>;
    using TextAction = std::function<void(const std::string&)>;
    using FailAction = std::function<void()>;
    using FormFields = std::vector<std::pair<std::string, std::string>>;  // sent in this order

    // Nothing is sent until the routine is started on a host (Component::StartRoutine).
    // Stopping the routine aborts its requests; no callback comes after that.
    static Platform::Routine OnHttpGet(std::string strURL, BytesAction actionSuccess, FailAction actionFail);
    // A POST that reached the server is never sent again: the fall-back runs only when the first
    // attempt failed before any byte of the request went out.
    static Platform::Routine OnHttpPost(std::string strURL, FormFields formFields, TextAction actionSuccess, FailAction actionFail);

    static bool IsHttpOK(long nStatus) { return nStatus >= 200 && nStatus < 300; }
    // Transfers of the fall-back client still under way: each runs on a thread of its own, apart
    // from the engine's requests (Platform::WebRequest::InFlightCount). Any thread.
    static size_t FallbacksInFlight();

    // Replaces the settings and installs the trust store for every engine transfer.
    static void SetSettings(const HttpSettings& settings);
    static HttpSettings Settings();

    // True for an https address, or an http one on a loopback host when bAllowLoopbackHttp is on.
    static bool IsAllowedUpdateURL(const std::string& strURL);
    // The host part of an absolute http(s) address ("" when there is none); "[::1]" gives "::1".
    static std::string HostOf(const std::string& strURL);
};
