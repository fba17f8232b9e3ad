/*
 * Runs a backend program as a child process and talks to it over HTTP with libcurl. The
 * constructor picks a port, builds the environment and forks; waitUntilHealthy() then polls until
 * the child answers, and terminate() or the destructor ends it. These methods share pid_, which is
 * positive only while there is a child still to be collected. It drops to -1 once waitpid has
 * collected the child, so no later signal can hit a process that got the same number.
 */
#include "backend_process.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace nubo::testing {

// The port left at zero by `address {}` asks the kernel to choose one; getsockname then reads the
// choice back in network byte order.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

namespace {

// libcurl may deliver a body in several pieces, so each is appended. Returning anything but the
// full byte count would abort the transfer.
std::size_t collect(char *data, std::size_t size, std::size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

// Called once per header line; the status line and the closing blank line have no colon and are
// skipped. "Content-Type: text/plain\r\n" is stored as "content-type" with "text/plain", and a
// repeated name keeps its last value.
std::size_t collectHeader(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *headers = static_cast<std::map<std::string, std::string> *>(user);
    std::string line(data, size * count);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(
            name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of("\r\n \t") + 1);
        (*headers)[name] = value;
    }
    return size * count;
}

} // namespace

HttpAnswer httpRequest(
    const std::string &method, const std::string &url, const std::string &token, const std::string &body)
{
    HttpAnswer answer;
    CURL *curl = curl_easy_init();
    if (!curl)
        return answer;
    curl_slist *headers = nullptr;
    if (!token.empty())
        headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    // An empty value removes the Expect header that libcurl may add to larger uploads, and with it
    // the wait for an interim answer.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 120000L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (method != "GET") {
        // libcurl keeps only this pointer, so `body` must live until the transfer ends. The
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
    // An HTTP error such as 404 still counts as CURLE_OK here, so its code reaches the caller.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

BackendProcess::BackendProcess(const std::string &program, const std::string &workdir,
    const std::string &deviceToken, const std::string &apiKey,
    const std::map<std::string, std::string> &extra)
    : port_(freeLoopbackPort())
    , logPath_(workdir + "/backend.log")
{
    std::map<std::string, std::string> variables;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        // The backend must see only the settings given here, not a developer's own.
        if (eq != std::string::npos && !entry.starts_with("NUBO_"))
            variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    variables["NUBO_API_HOST"] = "127.0.0.1";
    variables["NUBO_API_PORT"] = std::to_string(port_);
    variables["NUBO_AUTH_DEVICE_TOKEN"] = deviceToken;
    variables["NUBO_EXIT_WITH_PARENT"] = "1";
    variables["NUBO_OPENAI_API_KEY"] = apiKey;
    // Written last, so an extra setting wins over the fixed ones and the inherited environment.
    for (const auto &[name, value] : extra)
        variables[name] = value;
    std::vector<std::string> entries;
    for (const auto &[name, value] : variables)
        entries.push_back(name + "=" + value);
    // Pointers are taken only once `entries` is complete, since a growing vector would move the
    // strings.
    std::vector<char *> envp;
    for (auto &entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const int log = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Environment and log are prepared before the fork, leaving the child only simple system
    // calls. A failed exec shows up later as exit status 127.
    pid_ = ::fork();
    if (pid_ == 0) {
        // A relative `program` is resolved from `workdir`, because this comes before execve.
        if (::chdir(workdir.c_str()) != 0)
            ::_exit(127);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        char *argv[] = { const_cast<char *>(program.c_str()), nullptr };
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(log);
}

BackendProcess::~BackendProcess()
{
    if (pid_ > 0)
        terminate();
}

void BackendProcess::reaped(int status)
{
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool BackendProcess::waitUntilHealthy(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (httpRequest("GET", url("/api/v1/health")).status == 200)
            return true;
        int status = 0;
        // Without this check, waitpid(-1) would collect any child of the calling process.
        if (pid_ <= 0)
            return false;
        // WNOHANG gives 0 while the child runs; a match means it exited early, so further polling
        // is pointless.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped(status);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string BackendProcess::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int BackendProcess::terminate(std::chrono::milliseconds limit)
{
    if (pid_ <= 0)
        return exitStatus_;
    ::kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped(status);
            return exitStatus_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    // exitStatus_ still holds its initial -1, so a repeated call returns the same result.
    pid_ = -1;
    return -1;
}

std::string BackendProcess::log() const
{
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace nubo::testing
