#pragma once
// The one HTTP(S) client of the ELO side (WSDL, SOAP, upload, Automation
// Services): libcurl with certificate checks and timeouts on every call. One
// client keeps its connections open and reuses them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv::elo {

// Transport settings of every call made through one client.
struct HttpSettings {
    // PEM bundle the server certificate is verified against; empty: the
    // system's store.
    std::string caFile;
    // Explicit opt-in for servers with self-signed certificates.
    bool acceptInvalidCertificates = false;
    long connectTimeoutSec = 10;
    // Whole transfer; 0 means no limit.
    long timeoutSec = 120;
    // The User-Agent header of every request; empty: none.
    std::string userAgent;
    // Asked while a transfer runs (several times a second); true ends the
    // transfer at once with an aborted TransportError. Empty: never.
    std::function<bool()> abortRequested;
};

// A failed exchange: no connection, timeout, an HTTP error status, or a
// transfer ended because a stop was requested. The message is the
// transport's text, with the status where there was one.
class TransportError : public std::runtime_error {
public:
    TransportError(const std::string& message, long httpStatus, bool aborted = false,
                   bool requestSent = false)
        : std::runtime_error(message), status_(httpStatus), aborted_(aborted),
          requestSent_(requestSent) {}
    long HttpStatus() const { return status_; }
    // The transfer was ended on request (HttpSettings::abortRequested).
    bool Aborted() const { return aborted_; }
    // The server or the way to it failed (no answer, HTTP 5xx, aborted), as
    // opposed to a refusal of the request itself (HTTP 4xx).
    bool ServerUnavailable() const { return aborted_ || status_ == 0 || status_ >= 500; }
    // The request went out but no answer came back: whether the server acted
    // on it is unknown.
    bool OutcomeUnknown() const { return requestSent_ && status_ == 0; }
    // The request (or part of it) left this machine; an HTTP status implies it.
    bool RequestLeft() const { return requestSent_ || status_ > 0; }

private:
    long status_;
    bool aborted_;
    bool requestSent_;
};

using HttpHeaders = std::map<std::string, std::string>;

// How often a request may reach the server. libcurl sends a request again by
// itself when a kept-alive connection turns out to be closed; a request that
// stores something must not leave twice, so it goes out on a connection of its
// own, where no such repetition happens.
enum class Delivery { MayRepeat, AtMostOnce };

// Largest file PostFile reads whole before sending.
inline constexpr std::int64_t kWholeUploadLimit = 256 * 1024;

class HttpClient {
public:
    explicit HttpClient(HttpSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const HttpSettings& Settings() const;

    // GET; returns the body. Throws TransportError.
    std::string Get(const std::string& url);
    // POST of `body`; returns the response body. Throws TransportError (for a
    // SOAP fault the caller may want the body of a 500 answer: see
    // PostKeepingErrorBody).
    std::string Post(const std::string& url, const std::string& body, const HttpHeaders& headers);
    // Like Post, but an HTTP error status with a body returns that body and
    // sets `status` instead of throwing (SOAP faults arrive as 500).
    std::string PostKeepingErrorBody(const std::string& url, const std::string& body,
                                     const HttpHeaders& headers, long& status,
                                     Delivery delivery = Delivery::MayRepeat);
    // POST of the file's bytes. A file up to kWholeUploadLimit bytes goes out
    // in one piece with the request head (one segment, one wake-up of the
    // server); a larger one is streamed from disk, never held whole in
    // memory. Throws std::runtime_error when the file cannot be read,
    // TransportError for the exchange.
    std::string PostFile(const std::string& url, const std::string& path,
                         const HttpHeaders& headers, long connectTimeoutSec,
                         Delivery delivery = Delivery::MayRepeat);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qv::elo
