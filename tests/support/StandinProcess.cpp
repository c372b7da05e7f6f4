#include "tests/support/StandinProcess.h"

#include "tests/support/platform/Environment.h"

#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

namespace qv::test {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);

std::string ProgramPath() {
    if (const auto env = EnvValue("QV_IX_STANDIN"); env && !env->empty())
        return *env;
#ifdef QV_IX_STANDIN_PATH
    return QV_IX_STANDIN_PATH;
#else
    throw std::runtime_error("ix-standin: QV_IX_STANDIN ist nicht gesetzt");
#endif
}

// Start arguments for every stand-in of a test program, split at blanks:
// ctest runs test programs a second time with other answer forms this way.
std::vector<std::string> ArgsFromEnvironment() {
    std::vector<std::string> args;
    std::istringstream in(EnvValue("QV_STANDIN_ARGS").value_or(""));
    for (std::string arg; in >> arg;)
        args.push_back(arg);
    return args;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

size_t AppendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One admin exchange; throws on transport errors and non-200 answers.
std::string AdminExchange(const std::string& url, const std::string* postBody) {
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
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    if (postBody) {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, postBody->c_str());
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

std::string Attr(const pugi::xml_node& node, const char* name) {
    return node.attribute(name).as_string();
}

StandinEntry ReadEntry(const pugi::xml_node& node) {
    StandinEntry e;
    e.objId = node.attribute("objId").as_int();
    e.parentId = Attr(node, "parentId");
    e.maskId = Attr(node, "maskId");
    e.name = Attr(node, "name");
    e.xDateIso = Attr(node, "XDateIso");
    e.fileName = Attr(node, "fileName");
    e.ext = Attr(node, "ext");
    e.storedPath = Attr(node, "stored");
    e.size = node.attribute("size").as_ullong();
    e.desc = node.child("desc").text().as_string();
    for (const auto key : node.children("objKey")) {
        StandinObjKey k{Attr(key, "id"), Attr(key, "name"), {}};
        for (const auto value : key.children("value"))
            k.values.emplace_back(value.text().as_string());
        e.objKeys.push_back(std::move(k));
    }
    for (const auto note : node.children("note"))
        e.notes.emplace_back(note.text().as_string());
    return e;
}

pugi::xml_document ParseArchive(const std::string& xml) {
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str()))
        throw std::runtime_error("ix-standin: /admin/archive ist kein XML");
    return doc;
}

} // namespace

StandinProcess::StandinProcess(std::vector<std::string> extraArgs, std::filesystem::path dataDir)
    : extraArgs_(ArgsFromEnvironment()), dataDir_(std::move(dataDir)) {
    // A test's own arguments come last and win over those of the environment.
    extraArgs_.insert(extraArgs_.end(), extraArgs.begin(), extraArgs.end());
    if (dataDir_.empty()) {
        ownDataDir_.emplace("ix-standin");
        dataDir_ = ownDataDir_->Path();
    }
    Start(0);
}

StandinProcess::~StandinProcess() {
    Stop();
}

void StandinProcess::Start(int port) {
    std::vector<std::string> args{ProgramPath(), "--listen", "127.0.0.1:" + std::to_string(port),
                                  "--data", dataDir_.string()};
    args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
    process_.emplace(std::move(args), OutputToPipe{});
    const std::string line = process_->ReadLine(kStartTimeout).value_or("");
    process_->CloseOutput(); // later output goes nowhere; the stand-in ignores SIGPIPE
    const auto colon = line.rfind(':');
    if (line.rfind("http://", 0) != 0 || colon == std::string::npos || colon < 7) {
        Stop();
        throw std::runtime_error("ix-standin meldete keine Adresse (Zeile: \"" + line + "\")");
    }
    baseUrl_ = line;
    port_ = std::stoi(line.substr(colon + 1));
}

void StandinProcess::Stop() {
    if (!process_)
        return;
    process_->RequestStop();
    process_->Wait(kStopTimeout);
    process_.reset(); // kills and reaps a stand-in that did not end in time
}

void StandinProcess::Restart() {
    const int port = port_;
    Stop();
    try {
        Start(port);
    } catch (const std::runtime_error&) {
        Start(0); // the old port was taken meanwhile
    }
}

std::string StandinProcess::BaseUrl() const {
    return baseUrl_;
}
std::string StandinProcess::IxUrl() const {
    return baseUrl_ + "/ix-Archiv/";
}
std::string StandinProcess::AsUrl() const {
    return baseUrl_ + "/as-Archiv";
}
const std::filesystem::path& StandinProcess::DataDir() const {
    return dataDir_;
}

std::string StandinProcess::AdminGet(const std::string& path) const {
    return AdminExchange(baseUrl_ + path, nullptr);
}

void StandinProcess::AdminPost(const std::string& path, const std::string& body) const {
    AdminExchange(baseUrl_ + path, &body);
}

std::vector<StandinEntry> StandinProcess::Entries() const {
    const auto doc = ParseArchive(AdminGet("/admin/archive?format=xml"));
    std::vector<StandinEntry> entries;
    for (const auto node : doc.child("archive").children("entry"))
        entries.push_back(ReadEntry(node));
    return entries;
}

std::vector<StandinAsCall> StandinProcess::AsCalls() const {
    const auto doc = ParseArchive(AdminGet("/admin/archive?format=xml"));
    std::vector<StandinAsCall> calls;
    for (const auto node : doc.child("archive").children("asCall"))
        calls.push_back({Attr(node, "name"), Attr(node, "param1"), Attr(node, "query")});
    return calls;
}

std::vector<StandinFolder> StandinProcess::Folders() const {
    const auto doc = ParseArchive(AdminGet("/admin/archive?format=xml"));
    std::vector<StandinFolder> folders;
    for (const auto node : doc.child("archive").children("folder"))
        folders.push_back({node.attribute("id").as_int(), Attr(node, "name"),
                           node.attribute("parentId").as_int()});
    return folders;
}

StandinSearches StandinProcess::Searches() const {
    const auto doc = ParseArchive(AdminGet("/admin/archive?format=xml"));
    const auto node = doc.child("archive").child("searches");
    return {node.attribute("open").as_int(), node.attribute("opened").as_int(),
            node.attribute("closed").as_int()};
}

std::map<std::string, int> StandinProcess::Calls() const {
    const auto doc = ParseArchive(AdminGet("/admin/archive?format=xml"));
    std::map<std::string, int> calls;
    for (const auto node : doc.child("archive").children("call"))
        calls[Attr(node, "operation")] = node.attribute("count").as_int();
    return calls;
}

void StandinProcess::SetFaults(const std::vector<std::string>& rules) {
    std::string body;
    for (const auto& rule : rules)
        body += rule + "\n";
    AdminPost("/admin/faults", body);
}

void StandinProcess::RefuseLogin(bool on) {
    AdminPost(std::string("/admin/refuse-login?on=") + (on ? "1" : "0"), "");
}

void StandinProcess::RefuseUploads(bool on) {
    AdminPost(std::string("/admin/refuse-uploads?on=") + (on ? "1" : "0"), "");
}

} // namespace qv::test
