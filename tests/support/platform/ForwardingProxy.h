#pragma once
// A forwarding HTTP proxy on loopback, as a gateway in front of a server: it
// passes every request of a kept-alive client connection to the backend (on
// a connection of its own) and the backend's answer back. A request whose
// body contains the given text is forwarded once and then answered with
// nothing: the proxy closes the client's connection, as a gateway that lost
// its way back does after the server acted on the request.

#include <memory>
#include <string>

namespace qv::test {

class ForwardingProxy {
public:
    // Listens on a free loopback port and forwards to 127.0.0.1:`backendPort`.
    // Throws std::system_error when it cannot listen.
    ForwardingProxy(int backendPort, std::string dropAnswerTo);
    // Closes every connection and waits for the proxy's threads.
    ~ForwardingProxy();
    ForwardingProxy(const ForwardingProxy&) = delete;
    ForwardingProxy& operator=(const ForwardingProxy&) = delete;

    int Port() const;
    // Requests forwarded whose body contains `part`.
    int Forwarded(const std::string& part) const;
    // Client connections accepted so far.
    int Connections() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace qv::test
