/*
 * Sends HTTP requests through a single libcurl easy handle that is kept for the client's lifetime
 * and reused, so open connections carry over between calls. Impl holds the settings, that handle
 * and curl's error buffer. Each request runs in three steps: Prepare resets the handle and sets
 * the common options, the public method adds its own options, and Perform runs the transfer and
 * turns curl failures into TransportError with German text. Because the handle and buffer are
 * shared, one client can run only one request at a time.
 */
#include "elo/HttpClient.h"

#include "common/platform/RegularFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <curl/curl.h>
#include <fstream>
#include <memory>

namespace qv::elo {
namespace {

// curl_global_init is not thread-safe on every platform; a function-local
// static runs it once, under the compiler's guard.
void EnsureCurlGlobalInit() {
    // The static is set only once, so a failed first initialisation stays failed, and every later
    // construction throws with the same code.
    static const CURLcode kResult = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (kResult != CURLE_OK)
        throw TransportError(
            std::string("libcurl lässt sich nicht starten: ") + curl_easy_strerror(kResult), 0);
}

// The header list is freed even when Perform throws, and only after the transfer that uses it has
// finished.
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// This is curl's write callback. Returning the full size*count tells curl that every byte was
// taken; returning fewer would end the transfer with an error.
size_t AppendToString(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// This is curl's read callback for streamed uploads. A result of 0 marks the end of the body, and
// a negative ReadSome aborts the upload, which curl reports as a read error.
size_t ReadFromFile(char* buffer, size_t size, size_t count, void* source) {
    const std::int64_t read = static_cast<platform::RegularFile*>(source)->ReadSome(buffer, size * count);
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

// Reads `size` bytes of `file` into `content`; false when it is shorter or
// cannot be read.
bool ReadExactly(platform::RegularFile& file, std::string& content, std::size_t size) {
    // The string is resized first so the reads land in place. A size of 0 skips the loop and
    // returns true with an empty string.
    content.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got = file.ReadSome(content.data() + done, size - done);
        // A result of 0 means the file ended early, for example because it shrank after Size() was
        // taken. Treating it as failure stops the loop from spinning forever.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// libcurl's progress callback: a non-zero result ends the transfer.
int AbortWhenRequested(void* settings, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& abort = static_cast<const HttpSettings*>(settings)->abortRequested;
    return abort && abort() ? 1 : 0;
}

// An empty map yields a null list, which CURLOPT_HTTPHEADER takes as no extra headers.
Slist BuildHeaderList(const HttpHeaders& headers) {
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) {
        // "Name:" with nothing after it removes a header curl would add itself.
        const std::string line = value.empty() ? name + ":" : name + ": " + value;
        curl_slist* const grown = curl_slist_append(list, line.c_str());
        // When append fails, curl leaves the old list untouched, so that list is freed here to
        // avoid a leak.
        if (!grown) {
            curl_slist_free_all(list);
            throw TransportError("Kein Speicher für die HTTP-Kopfzeilen.", 0);
        }
        list = grown;
    }
    return Slist(list);
}

// What went wrong, in German: the kind (before the address) and the reason.
struct Failure {
    CURLcode code;
    const char* kind;
    const char* reason;
};

// Maps curl codes to German texts; any code not listed falls through to the generic text in
// FailureText. The two certificate entries share a kind that needs a verb after the address.
constexpr std::array kFailures{
    Failure{CURLE_OPERATION_TIMEDOUT, "Zeitüberschreitung bei ",
            "Der Server hat nicht rechtzeitig geantwortet."},
    Failure{CURLE_COULDNT_CONNECT, "Keine Verbindung zu ", "Der Server nimmt keine Verbindung an."},
    Failure{CURLE_COULDNT_RESOLVE_HOST, "Keine Verbindung zu ", "Der Rechnername ist unbekannt."},
    Failure{CURLE_COULDNT_RESOLVE_PROXY, "Keine Verbindung zu ", "Der Proxy ist unbekannt."},
    Failure{CURLE_PEER_FAILED_VERIFICATION, "Das Zertifikat des Servers ",
            "Es ist nicht vertrauenswürdig oder nicht für diesen Namen ausgestellt."},
    Failure{CURLE_SSL_CACERT_BADFILE, "Das Zertifikat des Servers ",
            "Die CA-Datei kann nicht gelesen werden."},
    Failure{CURLE_SSL_CONNECT_ERROR, "Keine sichere Verbindung zu ",
            "Der TLS-Verbindungsaufbau ist fehlgeschlagen."},
    Failure{CURLE_SEND_ERROR, "Übertragungsfehler bei ",
            "Die Verbindung wurde beim Senden unterbrochen."},
    Failure{CURLE_RECV_ERROR, "Übertragungsfehler bei ",
            "Die Verbindung wurde beim Empfangen unterbrochen."},
    Failure{CURLE_GOT_NOTHING, "Übertragungsfehler bei ",
            "Der Server hat die Verbindung ohne Antwort geschlossen."},
    Failure{CURLE_READ_ERROR, "Übertragungsfehler bei ",
            "Die zu sendende Datei kann nicht gelesen werden."},
};

// "<kind> <url>: <German reason> (<libcurl's own text>)".
std::string FailureText(CURLcode code, const char* detail, const std::string& url) {
    // curl's own detail is preferred when the error buffer was filled; otherwise the generic text
    // for the code is used.
    const std::string original = detail[0] ? detail : curl_easy_strerror(code);
    const auto known = std::find_if(kFailures.begin(), kFailures.end(),
                                    [code](const Failure& f) { return f.code == code; });
    if (known == kFailures.end())
        return "Übertragungsfehler bei " + url + ": Fehler " + std::to_string(code) +
               " der HTTP-Bibliothek. (" + original + ")";
    // For example, CURLE_PEER_FAILED_VERIFICATION gives "Das Zertifikat des Servers <url> wurde
    // nicht anerkannt: Es ist nicht …", while CURLE_COULDNT_CONNECT gives "Keine Verbindung zu
    // <url>: Der Server nimmt …".
    const std::string where =
        known->code == CURLE_PEER_FAILED_VERIFICATION || known->code == CURLE_SSL_CACERT_BADFILE
            ? url + " wurde nicht anerkannt"
            : url;
    return known->kind + where + ": " + known->reason + " (" + original + ")";
}

} // namespace

struct HttpClient::Impl {
    HttpSettings settings;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle{nullptr, curl_easy_cleanup};
    // The buffer is a member, not a local, because curl writes into it during the perform and
    // FailureText reads it afterwards.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Starts one request on the reused handle: a reset keeps the open
    // connections, every option is set anew.
    void Prepare(const std::string& url, std::string& responseBody, long connectTimeoutSec,
                 Delivery delivery = Delivery::MayRepeat) {
        CURL* const h = handle.get();
        // The reset also clears ERRORBUFFER and every callback, which is why they are all set
        // again below. It does not clear FRESH_CONNECT from an earlier request until here.
        curl_easy_reset(h);
        if (delivery == Delivery::AtMostOnce)
            curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        // Clearing the buffer keeps a stale message from a previous request out of FailureText,
        // which checks its first byte.
        errorBuffer[0] = '\0';
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        // NOSIGNAL stops curl from using signals for its timeouts, which matters in a program with
        // several threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectTimeoutSec);
        curl_easy_setopt(h, CURLOPT_TIMEOUT, settings.timeoutSec);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendToString);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &responseBody);
        if (!settings.userAgent.empty())
            curl_easy_setopt(h, CURLOPT_USERAGENT, settings.userAgent.c_str());
        if (!settings.caFile.empty())
            curl_easy_setopt(h, CURLOPT_CAINFO, settings.caFile.c_str());
        // A VERIFYHOST value of 2 checks the name in the certificate; accepting invalid
        // certificates turns off both checks.
        const long verify = settings.acceptInvalidCertificates ? 0L : 1L;
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, verify);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
        // curl calls the progress callback only when NOPROGRESS is 0. XFERINFODATA points at the
        // settings inside Impl, which outlive the transfer.
        if (settings.abortRequested) {
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, AbortWhenRequested);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, &settings);
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        }
    }

    // Runs the prepared request; the HTTP status, or throws for a transport failure.
    long Perform(const std::string& url) {
        // This check runs before the perform, so a stop that was already requested never opens a
        // connection.
        if (settings.abortRequested && settings.abortRequested())
            throw TransportError("Übertragung an " + url + " abgebrochen: Der Dienst wird beendet.",
                                 0, true);
        const CURLcode code = curl_easy_perform(handle.get());
        if (code != CURLE_OK) {
            // REQUEST_SIZE above 0 means request bytes went out. That becomes requestSent, which
            // drives OutcomeUnknown and RequestLeft.
            long requestBytes = 0;
            curl_easy_getinfo(handle.get(), CURLINFO_REQUEST_SIZE, &requestBytes);
            const bool sent = requestBytes > 0;
            if (code == CURLE_ABORTED_BY_CALLBACK)
                throw TransportError("Übertragung an " + url +
                                         " abgebrochen: Der Dienst wird beendet.",
                                     0, true, sent);
            throw TransportError(FailureText(code, errorBuffer, url), 0, false, sent);
        }
        // The status stays 0 when no response code was received.
        long status = 0;
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    std::string PostString(const std::string& url, const std::string& body,
                           const HttpHeaders& headers, long& status, Delivery delivery) {
        std::string response;
        Prepare(url, response, settings.connectTimeoutSec, delivery);
        const Slist headerList = BuildHeaderList(WithoutExpect(headers));
        curl_easy_setopt(handle.get(), CURLOPT_POST, 1L);
        // POSTFIELDS does not copy the data, so `body` and `headerList` must live until Perform
        // returns, which they do within this call.
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headerList.get());
        status = Perform(url);
        return response;
    }

    // curl asks for "100-continue" before larger bodies; the servers we talk
    // to answer at once, so the extra round trip only costs time.
    static HttpHeaders WithoutExpect(HttpHeaders headers) {
        // emplace leaves a caller's own Expect header as it is. The empty value becomes "Expect:",
        // which BuildHeaderList writes to remove curl's header.
        headers.emplace("Expect", "");
        return headers;
    }
};

// For example, status 404 gives "HTTP-Fehler 404 von <url>".
std::string StatusText(long status, const std::string& url) {
    return "HTTP-Fehler " + std::to_string(status) + " von " + url;
}

HttpClient::HttpClient(HttpSettings settings) : impl_(std::make_unique<Impl>()) {
    // Global initialisation must come before curl_easy_init. The settings are moved in before any
    // request can read them.
    EnsureCurlGlobalInit();
    impl_->settings = std::move(settings);
    impl_->handle.reset(curl_easy_init());
    if (!impl_->handle)
        throw TransportError("libcurl lässt sich nicht starten.", 0);
}

HttpClient::~HttpClient() = default;

const HttpSettings& HttpClient::Settings() const {
    return impl_->settings;
}

std::string HttpClient::Get(const std::string& url) {
    std::string response;
    impl_->Prepare(url, response, impl_->settings.connectTimeoutSec);
    curl_easy_setopt(impl_->handle.get(), CURLOPT_HTTPGET, 1L);
    const long status = impl_->Perform(url);
    // Get discards the body of an error answer.
    if (status >= 400)
        throw TransportError(StatusText(status, url), status);
    return response;
}

std::string HttpClient::Post(const std::string& url, const std::string& body,
                             const HttpHeaders& headers) {
    long status = 0;
    std::string response = impl_->PostString(url, body, headers, status, Delivery::MayRepeat);
    if (status >= 400)
        throw TransportError(StatusText(status, url), status);
    return response;
}

std::string HttpClient::PostKeepingErrorBody(const std::string& url, const std::string& body,
                                             const HttpHeaders& headers, long& status,
                                             Delivery delivery) {
    std::string response = impl_->PostString(url, body, headers, status, delivery);
    // A status of 400 or more with a body returns that body, and the caller must check `status`.
    // For example, a 500 carrying a SOAP fault is returned, while a 503 with an empty body throws.
    if (status >= 400 && response.empty())
        throw TransportError(StatusText(status, url), status);
    return response;
}

std::string HttpClient::PostFile(const std::string& url, const std::string& path,
                                 const HttpHeaders& headers, long connectTimeoutSec,
                                 Delivery delivery) {
    const auto unreadable = [&] {
        return std::runtime_error("Die Datei \"" + path + "\" lässt sich nicht lesen.");
    };
    // Reads go straight to the caller's buffer (curl's, or `whole`).
    platform::RegularFile file(path);
    // The file is opened and a small one read before Prepare, so an unreadable file fails without
    // any network traffic.
    if (!file.Ok())
        throw unreadable();
    const auto size = static_cast<std::int64_t>(file.Size());
    std::string whole;
    // With a limit of 256*1024 = 262144, a file of exactly 262144 bytes is read whole and one of
    // 262145 bytes is streamed through ReadFromFile.
    if (size <= kWholeUploadLimit && !ReadExactly(file, whole, static_cast<std::size_t>(size)))
        throw unreadable();

    std::string response;
    impl_->Prepare(url, response, connectTimeoutSec, delivery);
    CURL* const h = impl_->handle.get();
    // A large file may take long: the transfer limit applies to a stall (no
    // byte moved for that long), not to the whole upload.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    if (impl_->settings.timeoutSec > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, impl_->settings.timeoutSec);
    }
    HttpHeaders allHeaders = Impl::WithoutExpect(headers);
    // curl would label the body as a form; the body is the file's bytes.
    allHeaders.emplace("Content-Type", "");
    const Slist headerList = BuildHeaderList(allHeaders);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    if (size <= kWholeUploadLimit) {
        // `whole` and `file` both live until the function returns, after Perform has finished
        // reading them.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, whole.data());
    } else {
        curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadFromFile);
        curl_easy_setopt(h, CURLOPT_READDATA, &file);
    }
    // The body length is given in both branches, so curl sends it as the request's length and does
    // not work it out from the data.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
    // The connect timeout for this request comes from the `connectTimeoutSec` argument, not from
    // the settings.
    const long httpStatus = impl_->Perform(url);
    if (httpStatus >= 400)
        throw TransportError(StatusText(httpStatus, url), httpStatus);
    return response;
}

} // namespace qv::elo
