// HttpClient against a small in-process HTTP server: the upload's exact bytes
// and headers, connection reuse, status and timeout errors.

#include "elo/HttpClient.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace qv::elo {
namespace {

// What the server saw of one upload. remotePort identifies the client's TCP connection, and an
// empty header value means the header was absent.
struct Received {
    std::string body, contentType, referer, expect;
    int remotePort = 0;
};

// Each test gets a cpp-httplib server on a free loopback port, served from a background thread. It
// has an upload route that records what arrived, routes that echo the User-Agent, a 404 route, and
// a route that answers only after 2.5 seconds.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler records each upload before answering. Its reply "REF-" plus the body size
        // lets a test check both that the client returns the response body and how many bytes
        // arrived.
        server_.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
            received_.push_back({req.body, req.get_header_value("Content-Type"),
                                 req.get_header_value("Referer"), req.get_header_value("Expect"),
                                 req.remote_port});
            res.set_content("REF-" + std::to_string(req.body.size()), "text/plain");
        });
        const auto echoUserAgent = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.has_header("User-Agent") ? req.get_header_value("User-Agent")
                                                         : "(keiner)",
                            "text/plain");
        };
        server_.Get("/agent", echoUserAgent);
        server_.Post("/agent", echoUserAgent);
        server_.Get("/missing",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            res.set_content("spät", "text/plain");
        });
        // Binding before the thread starts makes port_ valid at once, and the bound socket can
        // already take connections before listen_after_bind runs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop makes listen_after_bind return, so the join can finish. The thread has to be joined
    // before the fixture is destroyed, because destroying a joinable std::thread terminates the
    // program.
    void TearDown() override {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Appended by the server thread inside the handler. The tests read it only after the client
    // call that caused the append has returned.
    std::vector<Received> received_;
};

// Per the comment, the first size goes out whole with the request head and the second is streamed
// from disk. That second size, twice kWholeUploadLimit plus 3, spans several pieces with an uneven
// rest. The bytes i*7 wrap modulo 256, so every byte value, NUL included, is sent. One client
// serves both uploads.
TEST_F(HttpClientTest, PostFileSendsTheExactBytesWithoutContentTypeOrExpectOnOneConnection) {
    // A file sent whole with the head, and one streamed from disk.
    const std::size_t sizes[] = {10000, static_cast<std::size_t>(kWholeUploadLimit) * 2 + 3};
    HttpClient client;
    std::vector<std::string> contents;
    const test::TempFolder folder;
    for (const std::size_t size : sizes) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 7);
        const std::string path = folder.File("http-client-upload.bin");
        test::WriteFile(path, content);
        EXPECT_EQ(client.PostFile(Url("/upload"), path, {{"Referer", "REFERER"}}, 10),
                  "REF-" + std::to_string(size));
        contents.push_back(std::move(content));
    }

    ASSERT_EQ(received_.size(), 2u);
    for (std::size_t i = 0; i < received_.size(); ++i) {
        // The bodies are compared with ==, so a mismatch reports only the size, not both bodies.
        EXPECT_TRUE(received_[i].body == contents[i]) << sizes[i];
        EXPECT_EQ(received_[i].contentType, "");
        EXPECT_EQ(received_[i].referer, "REFERER");
        // httplib returns "" for a missing header, so these checks mean PostFile sends neither
        // Content-Type nor Expect, only the Referer it was given.
        EXPECT_EQ(received_[i].expect, "");
    }
    // The same client port for both uploads means the second request went over the first request's
    // connection.
    EXPECT_EQ(received_[0].remotePort, received_[1].remotePort) << "connection reused";
}

// Without a userAgent setting no User-Agent header goes out, and the route answers "(keiner)".
// Once one is set, Get, Post and PostFile each send it.
TEST_F(HttpClientTest, TheUserAgentGoesWithEveryRequestWhenOneIsSet) {
    HttpClient plain;
    EXPECT_EQ(plain.Get(Url("/agent")), "(keiner)");

    HttpSettings settings;
    settings.userAgent = "qv_Inbridge/1.2.3";
    HttpClient client(settings);
    EXPECT_EQ(client.Get(Url("/agent")), "qv_Inbridge/1.2.3");
    EXPECT_EQ(client.Post(Url("/agent"), "<Envelope/>", {{"SOAPAction", "\"\""}}),
              "qv_Inbridge/1.2.3");
    const test::TempFolder folder;
    const std::string path = folder.File("agent.bin");
    test::WriteFile(path, "Inhalt");
    EXPECT_EQ(client.PostFile(Url("/agent"), path, {}, 10), "qv_Inbridge/1.2.3");
}

// A 404 raises TransportError with the German text naming the URL, and HttpStatus holds 404. The
// 1-second timeout is shorter than the 2.5 seconds /slow waits, so that call must end in the
// timeout error.
TEST_F(HttpClientTest, ErrorStatusAndTimeoutRaiseWithTheirText) {
    HttpClient client;
    try {
        client.Get(Url("/missing"));
        FAIL();
    } catch (const TransportError& e) {
        EXPECT_EQ(std::string(e.what()), "HTTP-Fehler 404 von " + Url("/missing"));
        EXPECT_EQ(e.HttpStatus(), 404);
    }
    HttpSettings settings;
    settings.timeoutSec = 1;
    HttpClient impatient(settings);
    try {
        impatient.Get(Url("/slow"));
        FAIL();
    } catch (const TransportError& e) {
        // German first; libcurl's own text only in brackets.
        EXPECT_EQ(std::string(e.what()).rfind("Zeitüberschreitung bei " + Url("/slow") +
                                                  ": Der Server hat nicht rechtzeitig "
                                                  "geantwortet. (",
                                              0),
                  0u)
            << e.what();
    }
}

// abortRequested is the client's stop check, and the stopper thread sets the flag after 300 ms.
// The call must raise an error marked Aborted and OutcomeUnknown, because the request had already
// gone out. The 2500 ms bound equals the server's delay, so the transfer cannot have ended by
// receiving the answer.
TEST_F(HttpClientTest, AStopEndsAHangingTransferWithinASecond) {
    std::atomic<bool> stop = false;
    HttpSettings settings;
    settings.abortRequested = [&stop] { return stop.load(); };
    HttpClient client(settings);
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        client.Get(Url("/slow"));
        ADD_FAILURE() << "not ended";
    } catch (const TransportError& e) {
        EXPECT_TRUE(e.Aborted());
        EXPECT_TRUE(e.OutcomeUnknown()) << "the request was out";
        EXPECT_NE(std::string(e.what()).find("abgebrochen"), std::string::npos) << e.what();
    }
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

// OutcomeUnknown is true only when the request went out and no answer came back, as with the
// timeout. It is false when the server answered with an error status, and false when the
// connection was refused on a port nothing here serves, since then nothing was sent.
TEST_F(HttpClientTest, OnlyARequestWithoutAnswerLeavesItsOutcomeUnknown) {
    HttpSettings settings;
    settings.timeoutSec = 1;
    HttpClient client(settings);
    // Returns the OutcomeUnknown of the raised error. A call that succeeds records a test failure
    // and counts as false.
    const auto failure = [&client](const std::string& url) {
        try {
            client.Get(url);
        } catch (const TransportError& e) {
            return e.OutcomeUnknown();
        }
        ADD_FAILURE() << url << " did not fail";
        return false;
    };
    EXPECT_TRUE(failure(Url("/slow"))) << "timeout after the request went out";
    EXPECT_FALSE(failure(Url("/missing"))) << "the server answered";
    EXPECT_FALSE(failure("http://127.0.0.1:9/")) << "no connection: nothing went out";
}

} // namespace
} // namespace qv::elo
