/*
 * Serves the SOAP endpoint and its WSDL, document uploads and downloads, Automation Services
 * calls, a start page and loopback-only admin routes over httplib, handing the real work to
 * IndexService. The SOAP, upload and Automation handlers share one fault-injection path: FaultFor
 * counts the call with FaultInjector, and ActBefore may answer or stall in place of the call. The
 * real handler then runs, after which ActAfter may replace, drop or delay its answer. Routes are
 * registered in the constructor, so Bind and then Run follow, and every request is logged with its
 * status to ix-standin.log in the data folder.
 */
#include "tools/ix-standin/HttpServer.h"

#include "tools/ix-standin/Soap.h"
#include "tools/ix-standin/Wsdl.h"

#include <arpa/inet.h>
#include <ctime>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <thread>

namespace qv::standin {
namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";
// 64 MiB; Soap stops reading an envelope once its body exceeds this.
constexpr std::size_t kMaxEnvelopeBytes = std::size_t{64} << 20;

// httplib route patterns are regular expressions, so configured base paths are escaped: "$&"
// re-inserts each special character behind a backslash, making "/a.b" match only a literal dot.
std::string RegexEscape(const std::string& text) {
    static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, kSpecial, R"(\$&)");
}

// Returns -1 for other address families, which no request port equals.
int PortOf(const sockaddr_storage& addr) {
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
    return -1;
}

// Closes the connection of `req` without an answer: finds its socket by the
// two ports and shuts it down (httplib does not hand out the socket).
void DropConnection(const httplib::Request& req) {
    // Non-socket descriptors fail getsockname or getpeername and are skipped, as is a listening
    // socket without a peer. The first socket whose local and peer ports match the request is shut
    // down in both directions.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int sock = std::atoi(fd.path().filename().c_str());
        sockaddr_storage local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
            getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
            continue;
        if (PortOf(local) == req.local_port && PortOf(peer) == req.remote_port) {
            shutdown(sock, SHUT_RDWR);
            return;
        }
    }
}

bool IsLoopback(const std::string& addr) {
    // Covers 127.x IPv4 addresses, ::1 and IPv4-mapped IPv6 loopback addresses.
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

void Fault(httplib::Response& res, const std::string& text) {
    // SOAP 1.1 faults travel with HTTP status 500.
    res.status = 500;
    res.set_content(WriteFault(text), kXmlType);
}

bool SwitchValue(const httplib::Request& req) {
    // Only on=1 switches on; any other value, or none, switches off.
    return req.get_param_value("on") == "1";
}

} // namespace

HttpServer::HttpServer(const Options& options, IndexService& service, FaultInjector& faults)
    : options_(options), service_(service), faults_(faults),
      log_(options.dataDir / "ix-standin.log", std::ios::app) {
    // Enough workers for slow (delayed) calls next to kept-alive connections;
    // httplib takes ownership of the queue.
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Effectively no limit on requests per kept-alive connection.
    server_.set_keep_alive_max_count(1000000);
    server_.set_tcp_nodelay(true); // answers are written in pieces; no Nagle wait between them
    // Logs every request with its final status, including injected answers.
    server_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        Log(req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status));
    });
    // Registered here so the routes exist before Bind and Run.
    Routes();
}

int HttpServer::Bind() {
    // With port 0 the system chooses a port and the chosen port is returned; otherwise the
    // configured port is returned, or -1 on failure.
    if (options_.port == 0)
        return server_.bind_to_any_port(options_.host);
    return server_.bind_to_port(options_.host, options_.port) ? options_.port : -1;
}

void HttpServer::Run() {
    // Blocks until Stop is called from another thread.
    server_.listen_after_bind();
}
void HttpServer::Stop() {
    server_.stop();
}

std::string HttpServer::IxAddress(const httplib::Request& req) const {
    std::string host = req.get_header_value("Host");
    if (host.empty())
        host = req.local_addr + ":" + std::to_string(req.local_port);
    return "http://" + host + options_.ixBase;
}

void HttpServer::Log(const std::string& line) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r is the thread-safe variant, needed because requests run on pool threads.
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // Only the write is serialised; the timestamp is formatted outside the lock.
    const std::lock_guard lock(logMutex_);
    log_ << stamp << " " << line << '\n';
    log_.flush();
}

std::optional<FaultAction> HttpServer::FaultFor(const std::string& op) {
    // The call is counted even when no rule fires; only fired rules are logged.
    auto action = faults_.OnCall(op);
    if (action)
        Log("Fehlerinjektion bei " + op + ": " + action->text);
    return action;
}

// Returns true when the response is final and the call must not run. Delay only stalls and returns
// false, so the call then runs normally; the after-call kinds do nothing here.
bool HttpServer::ActBefore(const FaultAction& action, const httplib::Request& req,
                           httplib::Response& res) {
    switch (action.kind) {
    case FaultKind::Delay:
        std::this_thread::sleep_for(std::chrono::milliseconds(action.delayMs));
        return false;
    case FaultKind::SoapFault:
        Fault(res, action.text);
        return true;
    case FaultKind::Http500:
        res.status = 500;
        res.set_content("Interner Serverfehler (Fehlerinjektion)", kTextType);
        return true;
    case FaultKind::Drop:
        DropConnection(req);
        // The status only completes the response object, since the connection is already shut
        // down.
        res.status = 500;
        return true;
    case FaultKind::StatusAfter:
    case FaultKind::DropAfter:
    case FaultKind::DelayAfter:
        break;
    }
    return false;
}

// Runs after the real handler and works on the response it produced.
void HttpServer::ActAfter(const FaultAction& action, const httplib::Request& req,
                          httplib::Response& res) {
    using Body = ReplacedAnswer::Body;
    switch (action.kind) {
    case FaultKind::StatusAfter: {
        const std::string status = std::to_string(action.answer.status);
        res.status = action.answer.status;
        // The real answer's body is discarded so only the injected status and body remain; Empty
        // leaves a zero-length body.
        res.body.clear();
        if (action.answer.body == Body::Text)
            res.set_content("Gateway-Fehler " + status + " (Fehlerinjektion)", kTextType);
        else if (action.answer.body == Body::Html)
            res.set_content("<!DOCTYPE html><html><head><title>" + status +
                                "</title></head><body><h1>" + status +
                                " Gateway-Fehler</h1><p>Fehlerinjektion</p></body></html>",
                            "text/html; charset=utf-8");
        else
            res.set_content("", kTextType);
        return;
    }
    case FaultKind::DropAfter:
        // The connection is shut down before the computed answer can be sent.
        DropConnection(req);
        return;
    case FaultKind::DelayAfter:
        // The real answer goes out after the pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(action.delayMs));
        return;
    case FaultKind::SoapFault:
    case FaultKind::Http500:
    case FaultKind::Delay:
    case FaultKind::Drop:
        break;
    }
}

void HttpServer::Soap(const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) {
    // Envelopes are read whole, up to a limit; uploads have their own route.
    std::string body;
    // Returning false from the callback aborts reading, so an oversized envelope yields complete
    // == false.
    const bool complete = reader([&](const char* data, std::size_t length) {
        body.append(data, length);
        return body.size() <= kMaxEnvelopeBytes;
    });
    if (!complete) {
        Fault(res, "Ungültige Anfrage: SOAP-Nachricht unvollständig oder größer als 64 MiB");
        return;
    }
    std::optional<FaultAction> fault;
    // The envelope is only peeked for its operation when rules exist; an empty operation name gets
    // no fault.
    if (faults_.HasRules()) {
        const std::string op = PeekOperation(body);
        if (!op.empty())
            fault = FaultFor(op);
        if (fault && ActBefore(*fault, req, res))
            return;
    }
    Answer(req, res, body);
    // ActAfter runs only for after-call kinds; a Delay rule that reached here has already slept.
    if (fault && fault->AfterCall())
        ActAfter(*fault, req, res);
}

void HttpServer::Answer(const httplib::Request& req, httplib::Response& res,
                        const std::string& body) {
    // Checks only the prefix, so parameters such as charset may follow.
    if (req.get_header_value("Content-Type").rfind("text/xml", 0) != 0) {
        Fault(res, "Ungültige Anfrage: Content-Type muss text/xml sein (SOAP 1.1), erhalten '" +
                       req.get_header_value("Content-Type") + "'");
        return;
    }
    try {
        // A SoapFault from parsing or the service call becomes the fault text as it is; any other
        // exception is prefixed as an internal error, and both are logged.
        const SoapRequest request = ParseRequest(body, req.get_header_value("SOAPAction"),
                                                 {options_.encoded, options_.RequestForms()});
        pugi::xml_document result;
        auto node = result.append_child("result");
        service_.Call(request, node, IxAddress(req));
        res.set_content(
            WriteResponse(*request.op, node,
                          {options_.encoded, options_.AnswerForms(), options_.reversedAnswers}),
            kXmlType);
    } catch (const SoapFault& fault) {
        Log("SOAP-Fehler: " + std::string(fault.what()));
        Fault(res, fault.what());
    } catch (const std::exception& e) {
        Log("Interner Fehler: " + std::string(e.what()));
        Fault(res, std::string("Interner Fehler des Servers: ") + e.what());
    }
}

void HttpServer::Upload(const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
    // The token is the hex-and-hyphen group of the upload route.
    const std::string token = req.matches[1];
    // Counted under the operation name "upload"; with no rules OnCall yields nothing.
    const std::optional<FaultAction> fault = FaultFor("upload");
    const bool injected = fault && ActBefore(*fault, req, res);
    if (!injected)
        StoreUpload(token, req, res, reader);
    else // the request's body is read and thrown away
        reader([](const char*, std::size_t) { return true; });
    if (fault && fault->AfterCall())
        ActAfter(*fault, req, res);
}

void HttpServer::StoreUpload(const std::string& token, const httplib::Request&,
                             httplib::Response& res, const httplib::ContentReader& reader) {
    // An empty path means the token is unknown.
    const auto file = service_.UploadFile(token);
    const bool accept = !file.empty() && !faults_.UploadsRefused();
    std::ofstream out;
    if (accept)
        out.open(file, std::ios::binary | std::ios::trunc);
    std::uintmax_t size = 0;
    // The body is read in every case so the request is consumed and its size counted, but it is
    // written only when accepted.
    const bool complete = reader([&](const char* data, std::size_t length) {
        if (accept)
            out.write(data, static_cast<std::streamsize>(length));
        size += length;
        return true;
    });
    // A partial file is removed and answered 400 before any other check.
    if (accept && !complete) {
        out.close();
        std::error_code ec;
        std::filesystem::remove(file, ec);
        res.status = 400;
        res.set_content("Upload unvollständig", kTextType);
        return;
    }
    // Order of answers: refused uploads get 503, an unknown token 404 and a write failure 500;
    // only then does FinishUpload decide status and body.
    if (faults_.UploadsRefused()) {
        res.status = 503;
        res.set_content("Upload abgelehnt: der Server nimmt keine Dokumente an", kTextType);
        return;
    }
    if (file.empty()) {
        res.status = 404;
        res.set_content("Unbekanntes Upload-Ziel", kTextType);
        return;
    }
    // Closing flushes the file, so a late write error is caught by the check that follows.
    out.close();
    if (!out) {
        res.status = 500;
        res.set_content("Upload konnte nicht gespeichert werden", kTextType);
        return;
    }
    const UploadOutcome outcome = service_.FinishUpload(token, size);
    res.status = outcome.status;
    res.set_content(outcome.body, kTextType);
}

void HttpServer::Automation(const httplib::Request& req, httplib::Response& res) {
    // Counted under the operation name "as".
    const std::optional<FaultAction> fault = FaultFor("as");
    if (fault && ActBefore(*fault, req, res))
        return;
    RunAutomation(req, res);
    if (fault && fault->AfterCall())
        ActAfter(*fault, req, res);
}

void HttpServer::RunAutomation(const httplib::Request& req, httplib::Response& res) {
    const auto q = req.target.find('?');
    // The raw query is taken from the target, still percent-encoded, and stored unchanged; the
    // parsed copy only serves validation.
    const std::string query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    const auto params = ParseQuery(query);
    AsCall call{query, params};
    if (call.Param("cmd") != "run" || call.Param("name").empty()) {
        res.status = 400;
        res.set_content("Automation Services: cmd=run und name sind erforderlich", kTextType);
        return;
    }
    // The call is appended to the log only after validation passes.
    service_.WithArchive([&](Archive& a) { a.AddAsCall(query); });
    res.set_content("OK", kTextType);
}

void HttpServer::Admin(const std::string& path,
                       std::function<void(const httplib::Request&, httplib::Response&)> handler,
                       bool post) {
    // Requests from non-loopback addresses get 403 and never reach the handler.
    auto guarded = [handler](const httplib::Request& req, httplib::Response& res) {
        if (!IsLoopback(req.remote_addr)) {
            res.status = 403;
            res.set_content("Verwaltung nur über loopback", kTextType);
            return;
        }
        handler(req, res);
    };
    if (post)
        server_.Post(path, guarded);
    else
        server_.Get(path, guarded);
}

void HttpServer::Routes() {
    const std::string ix = RegexEscape(options_.ixBase);
    server_.Get(ix + "/ix", [this](const httplib::Request& req, httplib::Response& res) {
        // Either spelling of the WSDL parameter is accepted; a GET without it is answered 400.
        if (!req.has_param("WSDL") && !req.has_param("wsdl")) {
            res.status = 400;
            res.set_content("SOAP-Endpunkt: POST erwartet, WSDL unter ?WSDL", kTextType);
            return;
        }
        res.set_content(
            BuildWsdl(IxAddress(req) + "/ix", options_.encoded, options_.qualifiedSchema),
            kXmlType);
    });
    server_.Post(ix + "/ix",
                 [this](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) { Soap(req, res, reader); });
    server_.Post(ix + "/upload/([0-9a-f-]+)",
                 [this](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) { Upload(req, res, reader); });
    server_.Get(
        ix + "/files/([0-9]+)", [this](const httplib::Request& req, httplib::Response& res) {
            // The route pattern admits only digits, so stoi sees a number.
            const int objId = std::stoi(req.matches[1]);
            const auto path = service_.WithArchive([&](Archive& a) {
                const Entry* e = a.Find(objId);
                // Stored paths are relative to the data folder; an unknown id gives an empty path,
                // which is answered 404.
                return e ? a.DataDir() / e->stored : std::filesystem::path();
            });
            std::error_code ec;
            if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
                res.status = 404;
                res.set_content("Kein solches Dokument", kTextType);
                return;
            }
            // The stream is shared so the provider lambda keeps it open across all chunks.
            auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
            res.set_content_provider(
                std::filesystem::file_size(path), "application/octet-stream",
                [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    char buf[65536];
                    // Each chunk seeks to the requested offset and reads at most 64 KiB; gcount
                    // gives what was actually read.
                    in->seekg(static_cast<std::streamoff>(offset));
                    in->read(buf, static_cast<std::streamsize>(std::min(length, sizeof buf)));
                    return sink.write(buf, static_cast<std::size_t>(in->gcount()));
                });
        });
    server_.Get(
        RegexEscape(options_.asBase + "/as"),
        [this](const httplib::Request& req, httplib::Response& res) { Automation(req, res); });
    server_.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(service_.PageHtml(options_.ixBase), "text/html; charset=utf-8");
    });
    // The archive dump is a GET route, while all the switches below are POST.
    Admin(
        "/admin/archive",
        [this](const httplib::Request& req, httplib::Response& res) {
            // format may be omitted; any value other than xml is rejected.
            if (req.has_param("format") && req.get_param_value("format") != "xml") {
                res.status = 400;
                res.set_content("format=xml erwartet", kTextType);
                return;
            }
            res.set_content(service_.AdminXml(), kXmlType);
        },
        false);
    Admin(
        "/admin/faults",
        [this](const httplib::Request& req, httplib::Response& res) {
            try {
                // A parse error answers 400 with the reason and leaves the previous rules in
                // place; a valid body replaces all rules and resets their counters, and an empty
                // body clears them.
                faults_.SetRules(ParseFaultRules(req.body));
                res.set_content("OK", kTextType);
            } catch (const std::invalid_argument& e) {
                res.status = 400;
                res.set_content(e.what(), kTextType);
            }
        },
        true);
    Admin(
        "/admin/refuse-login",
        [this](const httplib::Request& req, httplib::Response& res) {
            faults_.RefuseLogin(SwitchValue(req));
            res.set_content("OK", kTextType);
        },
        true);
    Admin(
        "/admin/forget-sessions",
        [this](const httplib::Request&, httplib::Response& res) {
            service_.ForgetSessions();
            res.set_content("OK", kTextType);
        },
        true);
    Admin(
        "/admin/refuse-uploads",
        [this](const httplib::Request& req, httplib::Response& res) {
            faults_.RefuseUploads(SwitchValue(req));
            res.set_content("OK", kTextType);
        },
        true);
}

} // namespace qv::standin
