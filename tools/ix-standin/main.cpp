// ix-standin: a stand-in for the ELO Indexserver, its document upload and the
// Automation Services, for tests and the demo. Prints its address on the
// first line of stdout and runs until SIGTERM or SIGINT.

#include "tools/ix-standin/Archive.h"
#include "tools/ix-standin/DefaultSetup.h"
#include "tools/ix-standin/Faults.h"
#include "tools/ix-standin/HttpServer.h"
#include "tools/ix-standin/Operations.h"
#include "tools/ix-standin/Options.h"
#include "tools/ix-standin/Setup.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace {

using namespace qv::standin;

int Serve(const Options& options) {
    if (!std::filesystem::exists(options.dataDir / "setup.xml")) {
        std::filesystem::create_directories(options.dataDir);
        WriteFileAtomically(options.dataDir / "setup.xml", DefaultSetupXml());
    }
    Setup setup = LoadSetup(options.dataDir);
    if (options.ticketLifetimeSec > 0)
        setup.ticketLifetimeSec = options.ticketLifetimeSec;
    Archive archive(options.dataDir);
    FaultInjector faults;
    faults.SetRules(options.faults);
    faults.RefuseLogin(options.refuseLogin);
    faults.RefuseUploads(options.refuseUploads);
    IndexService service(std::move(setup), archive, faults);
    HttpServer server(options, service, faults);

    // Signals are taken by sigwait below; the server threads inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const int port = server.Bind();
    if (port < 0) {
        std::cerr << "ix-standin: Adresse " << options.host << ":" << options.port
                  << " nicht verwendbar\n";
        return 1;
    }
    std::thread runner([&] { server.Run(); });
    std::cout << "http://" << options.host << ":" << port << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    // Workers may sit in kept-alive connections or injected delays for
    // seconds. Every store happens under the service's lock, so once it is
    // held nothing is half written and the process can end at once.
    service.WithArchive([](Archive&) {
        std::cout.flush();
        std::_Exit(0);
    });
    runner.join();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL); // an ignored signal would never reach sigwait
    std::signal(SIGINT, SIG_DFL);
    try {
        const Options options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (!options.hashPassword.empty()) {
            std::cout << HashPassword(options.hashPassword) << std::endl;
            return 0;
        }
        return Serve(options);
    } catch (const std::invalid_argument& e) {
        std::cerr << "ix-standin: " << e.what() << "\n" << Usage();
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "ix-standin: " << e.what() << "\n";
        return 1;
    }
}
