// A real kantira-server process on a free loopback port with a fresh
// database in a temporary folder, for integration tests. RAII: the process
// is stopped and reaped, the folder removed, when the object goes; the
// server is also killed when the test process dies (the thread that called
// start() must outlive the server).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kantira::test {

class TestServer {
public:
    // Creates the folder and database (kantira-server init with a random
    // administrator password) and, unless told otherwise, starts serving.
    explicit TestServer(bool startNow = true);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // kantira-server add-user --any-case; works before or after start(). Throws
    // std::runtime_error when the command fails.
    void addUser(const std::string& login, const std::string& password, const std::string& groupName,
                 int role, std::int64_t mo, const std::string& display = {});

    // Options given to the server at start() (limits, TLS).
    void setServeOptions(std::vector<std::string> options) { m_options = std::move(options); }
    // The standard error (the journal) of the server started next goes to
    // this file, appended; empty: the test's own.
    void setStderrFile(std::string path) { m_stderrFile = std::move(path); }
    // Listening address of the server started next (127.0.0.1 unless
    // told): an address of this host that host() then returns.
    void setAddress(std::string address) { m_address = std::move(address); }
    // Worker threads of the server started next (4 unless told); 0 leaves
    // the server's own default, as a service runs it.
    void setThreads(unsigned threads) { m_threads = threads; }
    // Serve HTTPS with a self-signed certificate for 127.0.0.1 made by the
    // openssl tool; returns the certificate file (the clients' CA file).
    std::string enableTls();
    const std::string& tlsCertificate() const { return m_tlsCert; }

    // Starts the server and waits until /root/Timestamp answers.
    void start();
    // SIGTERM and reap; returns the exit status (-1 when not running).
    int stop();
    bool running() const { return m_pid > 0; }
    // Process ID of the running server, -1 when stopped.
    pid_t pid() const { return m_pid; }

    std::uint16_t port() const { return m_port; }
    std::string host() const { return m_address; }
    const std::string& adminPassword() const { return m_adminPassword; }
    std::string dbPath() const { return (m_folder / "register.db").string(); }
    const std::filesystem::path& folder() const { return m_folder; }

    // Path of the kantira-server binary the tests run.
    static std::string binary();
    // Runs kantira-server with arguments, optional standard input; returns
    // the exit code, standard output in `out`, standard error in `err`.
    static int run(const std::vector<std::string>& args, std::string* out = nullptr,
                   const std::string& stdinText = {}, std::string* err = nullptr);

private:
    std::string writeSecretFile(const std::string& name, const std::string& content) const;

    std::filesystem::path m_folder;
    std::string m_adminPassword;
    pid_t m_pid = -1;
    int m_stdout = -1;
    std::uint16_t m_port = 0;
    int m_files = 0;
    std::vector<std::string> m_options;
    unsigned m_threads = 4;
    std::string m_address = "127.0.0.1";
    std::string m_tlsCert;
    std::string m_stderrFile;
};

} // namespace kantira::test
