#include "tests/integration/service/ImportFixture.h"

#include "tests/integration/service/DavidDouble.h"
#include "tests/support/FileContent.h"
#include "tests/support/ServiceProgram.h"

#include <algorithm>
#include <fstream>

namespace qv::test {
namespace fs = std::filesystem;

namespace {

// The Windows build the Windows cases run, when it is named.
std::optional<fs::path> WindowsBuild() {
    // An empty QV_WINDOWS_BUILD counts as unset, so the Windows cases skip in that case too.
    const auto folder = EnvValue("QV_WINDOWS_BUILD");
    if (!folder || folder->empty())
        return std::nullopt;
    return fs::path(*folder);
}

} // namespace

std::string SideName(const testing::TestParamInfo<ServiceSide>& info) {
    return info.param == ServiceSide::Linux ? "Linux" : "Windows";
}

// root_ is initialised from folder_ before this body runs, because it is declared after it. The
// three archive folders are the ones the store starts with.
ImportFixture::ImportFixture(ServiceSide side) : side_(side) {
    for (const char* folder :
         {"state", "temp", "log", "store/Clients/Windows", "store/archive/Eingang",
          "store/archive/Erledigt", "store/archive/Fehler"})
        fs::create_directories(root_ / folder);
    // Written with CRLF line ends; the flag names are the store's mark flags that the service may
    // read.
    WriteFile(root_ / "store/Clients/Windows/tobit!.ger",
              "[MarkFlags]\r\nFlag01=(Ohne)\r\nFlag02=Wichtig\r\nFlag03=Erledigt\r\n");
}

ImportFixture::~ImportFixture() {
    standin_.reset();
}

void ImportFixture::SetUp() {
    // GTEST_SKIP in SetUp skips the test body, so RunWindowsProgram can rely on WindowsBuild()
    // having a value.
    if (side_ == ServiceSide::Windows && !WindowsBuild())
        GTEST_SKIP() << "Nur mit dem Windows-Build (QV_WINDOWS_BUILD nennt ihn).";
}

void ImportFixture::StartStandin(std::vector<std::string> args) {
    standin_ = std::make_unique<StandinProcess>(std::move(args));
}

fs::path ImportFixture::StoreFolder(const std::string& folder) const {
    return root_ / "store/archive" / folder;
}

void ImportFixture::AddMail(const std::string& folder, const std::string& fileName,
                            const MailSetup& mail, const std::string& sidecar) {
    WriteFile(StoreFolder(folder) / fileName, MailText(mail));
    if (!sidecar.empty())
        WriteFile(StoreFolder(folder) / (fileName + ".dvinfo"), sidecar);
}

void ImportFixture::AddFax(const std::string& folder, const std::string& fileName,
                           const std::string& sidecar) {
    // A minimal little-endian TIFF header is enough: the import copies bytes.
    WriteFile(StoreFolder(folder) / fileName, std::string("II*\0\x08\0\0\0", 8) + "fax image");
    if (!sidecar.empty())
        WriteFile(StoreFolder(folder) / (fileName + ".dvinfo"), sidecar);
}

std::vector<std::string> ImportFixture::Elements(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(StoreFolder(folder))) {
        const std::string name = entry.path().filename().string();
        // Sidecars and names starting with '.' are left out. Directories are left out too, so
        // subfolders never appear as elements.
        if (entry.is_regular_file() && entry.path().extension() != ".dvinfo" && name[0] != '.')
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ImportFixture::TempFiles(const std::string& profileFolder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TempRoot() / profileFolder))
        if (entry.path().filename() != ".qv_Inbridge-temp")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ImportFixture::WriteConfig(const std::vector<ProfileSetup>& profiles,
                                const std::string& password, const std::string& timeoutSec) {
    GlobalSetup global;
    global.ixUrl = standin_ ? standin_->IxUrl() : "http://127.0.0.1:9/ix-Archiv/";
    global.password = password;
    global.timeoutSec = timeoutSec;
    global.acceptInvalidCertificates = acceptInvalidCertificates_;
    // connections_ is 0 by default, which leaves the setting out rather than writing "0".
    if (connections_ > 0)
        global.connections = std::to_string(connections_);
    global.tempFolder = root_ / "temp";
    global.logFolder = root_ / "log";
    global.davidRoot = root_ / "store";
    // The Windows build reads Wine paths, so the Linux paths above are rewritten, and it is
    // pointed at the mail export double instead of a real exporter.
    if (side_ == ServiceSide::Windows) {
        global.tempFolder = WinePath(global.tempFolder);
        global.logFolder = WinePath(global.logFolder);
        global.davidRoot = WinePath(global.davidRoot);
        global.mailExportClassId = kMailExportDoubleClassId;
        global.mailExportInterfaceId = kMailExportDoubleInterfaceId;
    }
    WriteServiceConfig(root_ / "Config.xml", global, profiles);
}

int ImportFixture::RunOnce() {
    return RunProgram({"--once"});
}

int ImportFixture::RunProgram(std::vector<std::string> args, const fs::path& input) {
    if (side_ == ServiceSide::Windows)
        return RunWindowsProgram(std::move(args), input);
    // The Linux program reads Config.xml from root_, the file WriteConfig wrote.
    args.insert(args.end(), {"--config-dir", root_.string()});
    ServiceProgram program(std::move(args), root_ / "out.txt", input);
    return program.Wait();
}

// The Windows service under Wine, in the Windows build's prefix (where the
// COM doubles are registered), against the store as the David double serves
// it; what it did to the double's archive is then done to the store.
int ImportFixture::RunWindowsProgram(std::vector<std::string> args, const fs::path& input) {
    // WindowsBuild() has a value here because SetUp skips Windows cases without it.
    const fs::path build = *WindowsBuild();
    const fs::path archive = root_ / "david-double.json";
    // The double is rewritten before every run, so it reflects any store changes a test made since
    // the last run, for example by MoveStoreElement.
    const auto written = WriteDavidDouble(root_ / "store", archive, root_ / "david-double-files");
    const ScopedEnv prefix("WINEPREFIX", (build / "wine-prefix").string());
    const ScopedEnv quiet("WINEDEBUG", "-all");
    const ScopedEnv state("QV_INBRIDGE_STATE_DIR", WinePath(root_ / "state"));
    const ScopedEnv david("QV_DAVID_DOUBLE", WinePath(archive));
    // The stand-in of the David client library, whose presence says that a
    // David client is installed.
    const ScopedEnv library("WINEPATH", WinePath(build / kClientLibraryDoubleFolder));
    // Wine runs the build's executable; --config-dir goes last, as a Wine path.
    args.insert(args.begin(), {"/usr/bin/wine", (build / "bin/qv_Inbridge_service.exe").string()});
    args.insert(args.end(), {"--config-dir", WinePath(root_)});
    ChildProcess program(std::move(args), OutputToFile{root_ / "out.txt", input});
    // The program gets two minutes. value_or(-1) turns a missing exit code into -1.
    const int exitCode = program.Wait(std::chrono::minutes(2)).value_or(-1);
    // The double's changes are applied whatever the exit code, so a test sees the store as the
    // service left it.
    ApplyDavidDouble(archive, root_ / "store", written);
    return exitCode;
}

std::string ImportFixture::Output() const {
    return ReadFile(root_ / "out.txt");
}

void ImportFixture::MoveStoreElement(const std::string& from, const std::string& to,
                                     const std::string& fileName) {
    fs::rename(StoreFolder(from) / fileName, StoreFolder(to) / fileName);
    const std::string sidecar = fileName + ".dvinfo";
    if (fs::exists(StoreFolder(from) / sidecar))
        fs::rename(StoreFolder(from) / sidecar, StoreFolder(to) / sidecar);
}

// Log files are read in sorted path order. The first line of each file is skipped as its header,
// and a trailing CR is stripped. Everything up to and including the first " : " is dropped, so
// "12:00:01 : Gestartet" yields "Gestartet". Lines without " : " are kept whole.
std::vector<std::string> ImportFixture::LogMessages() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root_ / "log"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> messages;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        bool header = true;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // std::exchange returns true only for the first line of each file and sets the flag to
            // false for the rest.
            if (std::exchange(header, false))
                continue;
            const auto pos = line.find(" : ");
            messages.push_back(pos == std::string::npos ? line : line.substr(pos + 3));
        }
    }
    return messages;
}

// Matches substrings of the stripped messages, so the date and time part is never searched.
std::vector<std::string> ImportFixture::LogLinesWith(const std::string& part) const {
    std::vector<std::string> lines;
    for (const auto& message : LogMessages())
        if (message.find(part) != std::string::npos)
            lines.push_back(message);
    return lines;
}

} // namespace qv::test
