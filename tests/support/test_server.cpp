/*
 * Runs the kantira-server binary as a child process for tests, either as a one-shot command or as
 * a long-running server. run() spawns one-shot commands with standard input, output and error
 * going through files in a temporary folder. The constructor and addUser() use run() for init and
 * add-user, and hand passwords over in 0600 files that are removed afterwards. start() forks a
 * server whose standard output is a pipe, reads the port from its first line, then polls
 * /root/Timestamp until it answers; stop() sends SIGTERM and escalates to SIGKILL. enableTls() and
 * the setters only affect the next start().
 */
#include "support/test_server.h"

#include "common/protocol_crypto.h"
#include "support/protocol_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Passed to every spawned process so it inherits the test's environment unchanged.
extern char** environ;

namespace kantira::test {
namespace {

// posix_spawn's argument vector, kept alive with its strings.
struct Argv {
    // The program path goes first so it becomes argv[0], then the given arguments.
    explicit Argv(const std::vector<std::string>& args)
    {
        strings.push_back(TestServer::binary());
        strings.insert(strings.end(), args.begin(), args.end());
        // The pointers are taken only after every string is in place, because growing `strings`
        // later could move them and leave dangling pointers.
        for (std::string& s : strings)
            pointers.push_back(s.data());
        // exec and posix_spawn need the vector to end with a null pointer.
        pointers.push_back(nullptr);
    }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// Destroys the file actions on every path, including when run() throws.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// Reads the whole file as bytes, so an empty or missing output gives an empty string.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

std::string TestServer::binary()
{
    // Another build of the server may be measured against this one.
    const char* other = std::getenv("KANTIRA_SERVER_BINARY");
    // An empty environment variable counts as unset, and the compiled-in path is used.
    return other && *other ? other : KANTIRA_SERVER_BINARY;
}

int TestServer::run(const std::vector<std::string>& args, std::string* out, const std::string& stdinText,
                    std::string* err)
{
    // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array.
    char dirTemplate[] = "/tmp/kantira-run-XXXXXX";
    if (!mkdtemp(dirTemplate))
        throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path dir = dirTemplate;
    {
        // The temporary stream is closed at the end of this block, so the input is flushed before
        // the child opens it.
        std::ofstream(dir / "stdin", std::ios::binary) << stdinText;
    }
    const std::string inPath = (dir / "stdin").string();
    const std::string outPath = (dir / "stdout").string();
    FileActions actions;
    // Standard output always goes to a file, even when `out` is null. Standard error is redirected
    // only when `err` is asked for; otherwise it stays the test's own.
    posix_spawn_file_actions_addopen(actions.get(), 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string errPath = (dir / "stderr").string();
    if (err)
        posix_spawn_file_actions_addopen(actions.get(), 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Argv argv(args);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so binary() must be a path to the file.
    if (posix_spawn(&pid, argv.strings[0].c_str(), actions.get(), nullptr, argv.pointers.data(),
                    environ) != 0) {
        std::filesystem::remove_all(dir);
        throw std::runtime_error("cannot start " + argv.strings[0]);
    }
    int status = 0;
    // Retries a wait that a signal interrupted, so the exit status is not lost.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out)
        *out = readFile(outPath);
    if (err)
        *err = readFile(errPath);
    std::filesystem::remove_all(dir);
    // A child killed by a signal reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TestServer::TestServer(bool startNow)
{
    char dirTemplate[] = "/tmp/kantira-server-test-XXXXXX";
    if (!mkdtemp(dirTemplate))
        throw std::runtime_error("mkdtemp failed");
    m_folder = dirTemplate;
    // A fresh random password for each instance; init reads it from a file rather than from the
    // command line.
    m_adminPassword = "adm-" + protocol::randomHex(12);
    const std::string pwFile = writeSecretFile("admin-password", m_adminPassword + "\n");
    std::string out;
    const int rc = run({"init", "--db", dbPath(), "--admin-password-file", pwFile}, &out);
    // The password file is removed before rc is checked, so it goes whether init worked or not.
    std::filesystem::remove(pwFile);
    if (rc != 0) {
        std::filesystem::remove_all(m_folder);
        throw std::runtime_error("kantira-server init failed");
    }
    if (startNow)
        start();
}

// The error_code overload keeps remove_all from throwing out of the destructor.
TestServer::~TestServer()
{
    stop();
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

std::string TestServer::writeSecretFile(const std::string& name, const std::string& content) const
{
    // The m_files suffix gives each file its own name. For example, init writes "admin-password0"
    // and the second addUser() call writes "password2".
    const std::string path = (m_folder / (name + std::to_string(m_files))).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path);
    // A short write counts as failure, like a failed open.
    const bool ok = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
    return path;
}

void TestServer::addUser(const std::string& login, const std::string& password,
                         const std::string& groupName, int role, std::int64_t mo,
                         const std::string& display)
{
    ++m_files;
    const std::string pwFile = writeSecretFile("password", password + "\n");
    std::vector<std::string> args = {"add-user", "--db", dbPath(), "--login", login,
                                     "--password-file", pwFile, "--group", groupName,
                                     "--role", std::to_string(role), "--mo", std::to_string(mo),
                                     // tests sign in with any letters, not through the login dialog
                                     "--any-case"};
    if (!display.empty()) {
        args.push_back("--display");
        args.push_back(display);
    }
    const int rc = run(args);
    std::filesystem::remove(pwFile);
    if (rc != 0)
        throw std::runtime_error("kantira-server add-user " + login + " failed");
}

void TestServer::start()
{
    // Calling start() while a server runs does nothing, so no second process is made.
    if (m_pid > 0)
        return;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the server after exec; only the dup2 copy on fd 1
    // survives.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Port 0 lets the server choose a free port, which is then parsed from its first output line.
    std::vector<std::string> args = {"--db", dbPath(), "--address", m_address, "--port", "0"};
    if (m_threads > 0)
        args.insert(args.end(), {"--threads", std::to_string(m_threads)});
    args.insert(args.end(), m_options.begin(), m_options.end());
    Argv argv(args);
    // Taken before fork so the child can tell whether the parent died before prctl took effect.
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        m_pid = -1;
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        // Child: only async-signal-safe calls until exec. The server goes
        // with the test process even when that one is killed outright.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent already exited, the death signal would never arrive, so the child gives
        // up.
        if (getppid() != parent)
            _exit(127);
        dup2(fds[1], 1);
        if (!m_stderrFile.empty()) {
            const int err = ::open(m_stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0)
                dup2(err, 2);
        }
        // argv was built before fork, so the child does not allocate between fork and exec.
        execve(argv.strings[0].c_str(), argv.pointers.data(), environ);
        _exit(127);
    }
    ::close(fds[1]);
    m_stdout = fds[0];

    // "kantira-server: listening on <address>:<port> (database ...)"
    std::string line;
    // The 20 seconds cover the whole first line. The loop ends on timeout, end of file or a read
    // error, and then the address check below fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_stdout, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
            break;
        char buf[256];
        const ssize_t n = ::read(m_stdout, buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, std::size_t(n));
    }
    const std::size_t at = line.find(m_address + ':');
    if (at == std::string::npos) {
        stop();
        throw std::runtime_error("kantira-server did not start: " + line);
    }
    m_port = std::uint16_t(std::atoi(line.c_str() + at + m_address.size() + 1));

    ProtocolClient probe(host(), m_port, m_tlsCert);
    // Up to 200 tries 25 ms apart, at least 5 seconds in all.
    for (int i = 0; i < 200; ++i) {
        if (probe.timestamp().status == 200)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    stop();
    throw std::runtime_error("kantira-server does not answer /root/Timestamp");
}

std::string TestServer::enableTls()
{
    const std::string cert = (m_folder / "server-cert.pem").string();
    const std::string key = (m_folder / "server-key.pem").string();
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                                " -addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" +
                                cert + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("openssl could not make a test certificate");
    m_tlsCert = cert;
    // Appended to m_options, so a later setServeOptions() drops these TLS options.
    m_options.insert(m_options.end(), {"--tls-cert", cert, "--tls-key", key});
    return cert;
}

int TestServer::stop()
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t r = 0;
    // Polls every 10 ms for up to 10 seconds, then kills with SIGKILL and waits without a limit.
    while ((r = waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (r == 0) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    if (m_stdout >= 0) {
        ::close(m_stdout);
        m_stdout = -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace kantira::test
