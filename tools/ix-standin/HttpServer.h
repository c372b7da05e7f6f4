#pragma once
// The HTTP side of the stand-in: routes for the WSDL, SOAP, uploads, stored
// files, Automation Services, the page and the loopback-only admin calls,
// and the fault injection that applies to them.

#include "tools/ix-standin/Faults.h"
#include "tools/ix-standin/Operations.h"
#include "tools/ix-standin/Options.h"

#include <fstream>
#include <httplib.h>
#include <mutex>

namespace qv::standin {

class HttpServer {
public:
    HttpServer(const Options& options, IndexService& service, FaultInjector& faults);
    // Binds; returns the port, or -1 when the address cannot be used.
    int Bind();
    void Run(); // until Stop()
    void Stop();

private:
    void Routes();
    void Soap(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader);
    void Upload(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader);
    // The SOAP request carried out and answered.
    void Answer(const httplib::Request& req, httplib::Response& res, const std::string& body);
    // The upload's body stored and answered.
    void StoreUpload(const std::string& token, const httplib::Request& req,
                     httplib::Response& res, const httplib::ContentReader& reader);
    void Automation(const httplib::Request& req, httplib::Response& res);
    void RunAutomation(const httplib::Request& req, httplib::Response& res);
    void Admin(const std::string& path,
               std::function<void(const httplib::Request&, httplib::Response&)> handler, bool post);
    // Counts a call of `op`; the fault that fires for it, if any.
    std::optional<FaultAction> FaultFor(const std::string& op);
    // A fault in place of the call: true when it answered (or dropped) it.
    static bool ActBefore(const FaultAction& action, const httplib::Request& req,
                          httplib::Response& res);
    // A fault after the call was carried out: its answer is replaced or
    // withheld.
    static void ActAfter(const FaultAction& action, const httplib::Request& req,
                         httplib::Response& res);
    std::string IxAddress(const httplib::Request& req) const;
    // One line in DATA/ix-standin.log.
    void Log(const std::string& line);

    const Options& options_;
    IndexService& service_;
    FaultInjector& faults_;
    httplib::Server server_;
    std::mutex logMutex_;
    std::ofstream log_;
};

} // namespace qv::standin
