/*
 * Makes one synchronous libcurl request per call: a GET without postBody, otherwise a POST. The
 * response body is collected into a string. A transport error or any status other than 200 throws,
 * with the body included in the message.
 */
#include "tests/support/StandinHttp.h"

#include <curl/curl.h>
#include <memory>
#include <stdexcept>

namespace qv::test {
namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Returns the full byte count; a smaller value would make curl abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

} // namespace

std::string HttpExchange(const std::string& url, const std::string* postBody) {
    // A static local initialiser runs curl_global_init once per process, even with several
    // threads.
    static const bool kInitialised = [] {
        return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    (void)kInitialised;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw std::runtime_error("curl_easy_init fehlgeschlagen");
    std::string body;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // The whole exchange, including connecting, is limited to 30 seconds.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    // Stops curl from using signals for its timeouts, which would be unsafe in a multithreaded
    // test program.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    if (postBody) {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, postBody->c_str());
        // The explicit size sends the whole string, embedded NUL bytes included; postBody outlives
        // the request because perform is synchronous.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    }
    const CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK)
        throw std::runtime_error("ix-standin admin " + url + ": " + curl_easy_strerror(rc));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        throw std::runtime_error("ix-standin admin " + url + ": HTTP " + std::to_string(status) +
                                 " " + body);
    return body;
}

} // namespace qv::test
