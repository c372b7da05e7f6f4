/*
 * An acceptor thread polls the loopback listening socket and starts one Serve thread per client
 * connection, recording each in the shared State under its mutex. Serve reads requests one at a
 * time and hands each to Forward, which opens a fresh backend connection, forces Connection: close
 * there and reads one answer; Serve then writes that answer back. Messages are framed by
 * Content-Length alone, so a message without that header has an empty body. The destructor stops
 * the acceptor, shuts every client socket down to wake the Serve threads, joins them and only then
 * closes the descriptors.
 */
#include "tests/support/platform/ForwardingProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::test {
namespace {

// When no data arrives for 10 seconds, the message ends, and with it the connection.
constexpr int kWaitMs = 10000;
// The acceptor polls in 50 ms steps, so the destructor waits at most about that long for it to see
// stopping.
constexpr int kStopCheckMs = 50;

[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Waits until `fd` can be read; false after the wait or when it failed.
bool Readable(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, waitMs) > 0;
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One HTTP message: its head (up to the empty line) and its body.
struct Message {
    std::string head;
    std::string body;
};

// The head's lines without those of header `name` (lower case).
std::string WithoutHeader(const std::string& head, const std::string& name) {
    std::string out;
    std::size_t start = 0;
    while (start < head.size()) {
        const std::size_t end = head.find("\r\n", start);
        const std::size_t next = end == std::string::npos ? head.size() : end + 2;
        const std::string line = head.substr(start, next - start);
        // Each line keeps its trailing CRLF, so kept lines are copied whole. The match is a
        // case-insensitive prefix test, e.g. "Connection: keep-alive\r\n" against "connection:".
        if (Lower(line).rfind(name + ":", 0) != 0)
            out += line;
        start = next;
    }
    return out;
}

std::size_t ContentLength(const std::string& head) {
    const std::string lower = Lower(head);
    // Requiring a preceding CRLF skips the request or status line and matches only at a header
    // start. The 17 skipped characters are those of "\r\ncontent-length:", and stoul passes over
    // the spaces before the number.
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    return static_cast<std::size_t>(std::stoul(head.substr(at + 17)));
}

// Reads one message from `fd`; nothing when the peer closed or went silent.
std::optional<Message> ReadMessage(int fd, std::string& pending) {
    // pending carries bytes read past one message into the next call, so a request already sent
    // behind the current one is kept.
    std::size_t headEnd;
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        char buffer[65536];
        if (!Readable(fd, kWaitMs))
            return std::nullopt;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    // The head keeps the CRLF that ends its last header but not the empty line; Wire puts that
    // line back between head and body.
    Message message{pending.substr(0, headEnd + 2), {}};
    const std::size_t length = ContentLength(message.head);
    // Erasing headEnd + 4 bytes removes the head and the blank line, leaving only body bytes and
    // whatever followed them.
    pending.erase(0, headEnd + 4);
    while (pending.size() < length) {
        char buffer[65536];
        if (!Readable(fd, kWaitMs))
            return std::nullopt;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    message.body = pending.substr(0, length);
    pending.erase(0, length);
    return message;
}

std::string Wire(const Message& message) {
    return message.head + "\r\n" + message.body;
}

// A closed file descriptor when it goes out of scope.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0)
            close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

} // namespace

struct ForwardingProxy::State {
    int backendPort = 0;
    std::string dropAnswerTo;
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<std::string> forwardedBodies;
    std::vector<int> clients;
    std::vector<std::thread> threads;
    bool dropped = false;
    int connections = 0;
    std::thread acceptor;

    // The backend's answer to one request, on a connection of its own.
    std::optional<Message> Forward(const Message& request) const {
        const Socket backend(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(backendPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(backend.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return std::nullopt;
        Message closing = request;
        // The head already ends in CRLF, so the new header line appends cleanly. Asking the
        // backend to close matches the one connection per request.
        closing.head = WithoutHeader(request.head, "connection") + "Connection: close\r\n";
        if (!WriteAll(backend.Get(), Wire(closing)))
            return std::nullopt;
        std::string pending;
        auto answer = ReadMessage(backend.Get(), pending);
        // The client's connection stays open as far as the proxy goes.
        if (answer)
            answer->head = WithoutHeader(answer->head, "connection");
        return answer;
    }

    // True once, for the first request that carries the text.
    bool DropsAnswerTo(const Message& request) {
        const std::lock_guard lock(mutex);
        // Bodies are recorded only for requests whose answer came back, since Serve calls this
        // after a successful Forward. The drop therefore happens after the backend has acted.
        forwardedBodies.push_back(request.body);
        if (dropped || request.body.find(dropAnswerTo) == std::string::npos)
            return false;
        dropped = true;
        return true;
    }

    void Serve(int client) {
        std::string pending;
        while (!stopping) {
            const auto request = ReadMessage(client, pending);
            if (!request)
                break;
            const auto answer = Forward(*request);
            // Breaking here shuts the client connection down without writing the answer.
            if (!answer || DropsAnswerTo(*request))
                break;
            if (!WriteAll(client, Wire(*answer)))
                break;
        }
        // Only shutdown here: the descriptor stays in clients and is closed by the destructor
        // after the join, so its number cannot be reused while it is still listed.
        shutdown(client, SHUT_RDWR);
    }

    void Accept() {
        while (!stopping) {
            if (!Readable(listenFd, kStopCheckMs))
                continue;
            const int client = accept(listenFd, nullptr, nullptr);
            if (client < 0)
                continue;
            const std::lock_guard lock(mutex);
            ++connections;
            clients.push_back(client);
            threads.emplace_back([this, client] { Serve(client); });
        }
    }
};

ForwardingProxy::ForwardingProxy(int backendPort, std::string dropAnswerTo)
    : state_(std::make_unique<State>()) {
    state_->backendPort = backendPort;
    state_->dropAnswerTo = std::move(dropAnswerTo);
    state_->listenFd = socket(AF_INET, SOCK_STREAM, 0);
    if (state_->listenFd < 0)
        ThrowSystemError("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system pick a free port, and getsockname reads back which one it
    // chose.
    if (bind(state_->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(state_->listenFd, 16) != 0 ||
        getsockname(state_->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(state_->listenFd);
        ThrowSystemError("listen");
    }
    state_->port = ntohs(address.sin_port);
    // The thread keeps the State pointer, which stays valid because the destructor joins every
    // thread before state_ is released.
    state_->acceptor = std::thread([state = state_.get()] { state->Accept(); });
}

ForwardingProxy::~ForwardingProxy() {
    state_->stopping = true;
    state_->acceptor.join();
    {
        const std::lock_guard lock(state_->mutex);
        // shutdown makes a Serve thread blocked in poll or recv return at once instead of after
        // the 10 second wait.
        for (const int client : state_->clients)
            shutdown(client, SHUT_RDWR);
    }
    for (std::thread& thread : state_->threads)
        thread.join();
    for (const int client : state_->clients)
        close(client);
    close(state_->listenFd);
}

int ForwardingProxy::Port() const {
    return state_->port;
}

int ForwardingProxy::Forwarded(const std::string& part) const {
    const std::lock_guard lock(state_->mutex);
    return static_cast<int>(std::count_if(
        state_->forwardedBodies.begin(), state_->forwardedBodies.end(),
        [&](const std::string& body) { return body.find(part) != std::string::npos; }));
}

int ForwardingProxy::Connections() const {
    const std::lock_guard lock(state_->mutex);
    return state_->connections;
}

} // namespace qv::test
