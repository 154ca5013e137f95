#pragma once
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace TestSupport {

// Runs tools/update-server as a child process on 127.0.0.1 for one test: started in the
// constructor (Ok() tells whether it printed its port in time), stopped in the destructor.
// Its own idle time-out also ends it should a test crash before the destructor.
class UpdateServer {
public:
    struct Options {
        Options(std::string root, std::string cert = {}, std::string key = {}, std::string ca = {}, int nIdle = 60)
            : strRoot(std::move(root)), strCert(std::move(cert)), strKey(std::move(key)), strCAFile(std::move(ca)),
              nIdleTimeoutSeconds(nIdle) {}
        std::string strRoot;        // the folder served
        std::string strCert, strKey;  // both set: HTTPS
        std::string strCAFile;      // trusted root for control requests over HTTPS
        // The name control requests verify the certificate against (always resolved to
        // 127.0.0.1): a server run with a certificate for another host still answers them.
        std::string strControlHost = "127.0.0.1";
        int nIdleTimeoutSeconds = 60;
    };
    explicit UpdateServer(const Options& options);
    explicit UpdateServer(const std::string& strRoot) : UpdateServer(Options(strRoot)) {}  // plain HTTP
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    bool Ok() const { return m_nPort > 0; }
    int Port() const { return m_nPort; }
    // "http://127.0.0.1:<port>" (or https).
    std::string Base() const;
    // Arms a fault: kind and path, optional value, times (-1 = every request).
    bool Fault(const std::string& strKind, const std::string& strPath, const std::string& strValue = "", int nTimes = -1,
               const std::string& strSecs = "");
    bool Reset();
    struct LogEntry { std::string strMethod, strPath, strRange; int nStatus = 0; long long nSent = 0; };
    std::vector<LogEntry> Log();
    // Requests logged for a path, optionally only those of a method.
    int CountFor(const std::string& strPath, const std::string& strMethod = "");
    void Stop();
    // True once the process has ended by itself (its idle time-out).
    bool Exited();

private:
    bool Control(const std::string& strPathAndQuery, std::string& strBody);
    Options m_options;
    pid_t m_pid = -1;
    int m_nPort = 0;
};

// Makes a test CA and two server certificates signed by it with the openssl program:
// "ca.pem", "server.pem"/"server.key" for 127.0.0.1 and localhost, and "wrong.pem"/"wrong.key"
// naming only another host. False when openssl failed.
bool MakeTestCertificates(const std::string& strDir);

// The path of a program file in the source tree, from this file's own location.
std::string SourceTreePath(const std::string& strRelative);

}  // namespace TestSupport
