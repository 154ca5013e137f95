/*
 * Runs a Python update server as a child process, steers it through HTTP control requests, and
 * makes test certificates with openssl. The constructor forks the server with its standard output
 * on a pipe and waits for a line that holds the port; the URLs are then built from that port.
 * Fault, Reset and Log all go through Control, which reports success for a completed request with
 * status 200. Stop and Exited both collect the ended child and set m_pid to -1, so whichever does
 * so first leaves the other nothing to wait for.
 */
#include "support/UpdateServer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

namespace TestSupport {
namespace {

// Runs a program with its arguments (no shell) and waits; true on exit status 0.
bool RunQuiet(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until execvp. It takes
    // non-const pointers but does not write through them.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Sends the program's output to /dev/null and leaves it no terminal input to wait for.
        const int fd = open("/dev/null", O_RDWR);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        execvp(argv[0], argv.data());
        // Reached when execvp fails. _exit skips the exit handlers and stream buffers copied from
        // the test process, and 127 reads as failure in the parent.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A program ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// libcurl may deliver a body in several pieces, so each is appended. Returning any count other
// than n * m would abort the transfer.
size_t Append(char* p, size_t n, size_t m, void* user) {
    static_cast<std::string*>(user)->append(p, n * m);
    return n * m;
}

}  // namespace

std::string SourceTreePath(const std::string& strRelative) {
    // An absolute argument would replace the source folder instead of being joined to it.
    return (std::filesystem::path(MORVANE_SOURCE_DIR) / strRelative).string();
}

UpdateServer::UpdateServer(const Options& options) : m_options(options) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args = {"python3", SourceTreePath("tools/update-server/update_server.py"),
                                     "--root", options.strRoot, "--idle-timeout", std::to_string(options.nIdleTimeoutSeconds)};
    if (!options.strCert.empty()) {
        args.insert(args.end(), {"--cert", options.strCert, "--key", options.strKey});
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (m_pid == 0) {
        // The port line is written to standard output, so that becomes the pipe's write end before
        // the program is replaced.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent must give up its write end: otherwise a child that dies early would cause no end
    // of file, and the loop would wait out the full 15 seconds.
    close(fds[1]);
    std::string strLine;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The line may arrive in pieces: "80" and then "81\n" give port 8081. The 100 ms poll lets the
    // deadline be checked while the server is silent.
    while (strLine.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[64];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        strLine.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (strLine.find('\n') != std::string::npos) m_nPort = std::atoi(strLine.c_str());
    // Ends a child that is running but gave no usable port in time.
    if (m_nPort <= 0) Stop();
}

UpdateServer::~UpdateServer() { Stop(); }

// Asks with SIGTERM, checks 50 times at 20 ms intervals (about one second), then kills. Waiting
// collects the child so that no zombie stays, and clearing m_pid keeps a later call from
// signalling a reused process id. The port keeps its value, so Ok() does not tell whether the
// server still runs.
void UpdateServer::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

// Does not block. It is also true after Stop, or when no process was started.
bool UpdateServer::Exited() {
    if (m_pid <= 0) return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_pid = -1;
    return true;
}

std::string UpdateServer::Base() const {
    return std::string(m_options.strCert.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(m_nPort);
}

// Appends the reply to strBody without clearing it first.
bool UpdateServer::Control(const std::string& strPathAndQuery, std::string& strBody) {
    CURL* c = curl_easy_init();
    if (!c) return false;
    const std::string strPort = std::to_string(m_nPort);
    const std::string strURL = std::string(m_options.strCert.empty() ? "http" : "https") + "://" + m_options.strControlHost + ":" +
                               strPort + strPathAndQuery;
    curl_easy_setopt(c, CURLOPT_URL, strURL.c_str());
    // Has the form "host:port:address". The URL keeps the control host's name for the certificate
    // check while the connection goes to loopback.
    curl_slist* pResolve = curl_slist_append(nullptr, (m_options.strControlHost + ":" + strPort + ":127.0.0.1").c_str());
    curl_easy_setopt(c, CURLOPT_RESOLVE, pResolve);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
    if (!m_options.strCAFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, m_options.strCAFile.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &strBody);
    const CURLcode rc = curl_easy_perform(c);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(c);
    // libcurl does not copy this list, so it is freed after the handle that uses it.
    curl_slist_free_all(pResolve);
    return rc == CURLE_OK && code == 200;
}

bool UpdateServer::Fault(const std::string& strKind, const std::string& strPath, const std::string& strValue, int nTimes,
                         const std::string& strSecs) {
    CURL* c = curl_easy_init();
    // Escaping keeps a value from splitting the query: "a&b" becomes "a%26b". The text curl
    // returns must be released with curl_free.
    auto esc = [c](const std::string& s) {
        char* p = curl_easy_escape(c, s.c_str(), static_cast<int>(s.size()));
        std::string r = p ? p : "";
        curl_free(p);
        return r;
    };
    std::string q = "/_ctl/fault?kind=" + esc(strKind) + "&path=" + esc(strPath) + "&value=" + esc(strValue) +
                    "&times=" + std::to_string(nTimes);
    if (!strSecs.empty()) q += "&secs=" + esc(strSecs);
    curl_easy_cleanup(c);
    std::string body;
    return Control(q, body);
}

bool UpdateServer::Reset() {
    std::string body;
    return Control("/_ctl/reset", body);
}

std::vector<UpdateServer::LogEntry> UpdateServer::Log() {
    std::string body;
    std::vector<LogEntry> out;
    // A failed request gives the same empty list as an empty log, so CountFor returns 0 for both.
    if (!Control("/_ctl/log", body)) return out;
    // With exceptions off, malformed text gives a discarded value, which the array check turns
    // away.
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_array()) return out;
    for (const auto& e : j)
        out.push_back({e.value("method", ""), e.value("path", ""), e.value("range", ""), e.value("status", 0), e.value("sent", 0LL)});
    return out;
}

int UpdateServer::CountFor(const std::string& strPath, const std::string& strMethod) {
    int n = 0;
    for (const LogEntry& e : Log())
        if (e.strPath == strPath && (strMethod.empty() || e.strMethod == strMethod)) ++n;
    return n;
}

bool MakeTestCertificates(const std::string& strDir) {
    const std::string d = strDir + "/";
    {
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before openssl reads them.
        std::ofstream(d + "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        std::ofstream(d + "wrong.ext") << "subjectAltName=DNS:wrong.invalid\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    }
    // The keys are left unencrypted so that openssl asks for no passphrase.
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto with = [&](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), ec.begin(), ec.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    if (!RunQuiet(with({"openssl", "req", "-x509"}, {"-keyout", d + "ca.key", "-out", d + "ca.pem", "-days", "3", "-subj",
                                                      "/CN=Morvane Test Root", "-addext", "basicConstraints=critical,CA:TRUE",
                                                      "-addext", "keyUsage=critical,keyCertSign,cRLSign"})))
        return false;
    // Both certificates come from the same root, so a client that trusts it can refuse "wrong" for
    // its host name alone. The names come from the .ext file passed at signing.
    for (const std::string name : {"server", "wrong"}) {
        if (!RunQuiet(with({"openssl", "req"}, {"-keyout", d + name + ".key", "-out", d + name + ".csr", "-subj", "/CN=" + name})))
            return false;
        if (!RunQuiet({"openssl", "x509", "-req", "-in", d + name + ".csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
                       "-CAcreateserial", "-out", d + name + ".pem", "-days", "3", "-extfile", d + name + ".ext"}))
            return false;
    }
    return true;
}

}  // namespace TestSupport
