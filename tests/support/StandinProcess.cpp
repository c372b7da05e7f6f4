#include "tests/support/StandinProcess.h"

#include "tests/support/StandinHttp.h"
#include "tests/support/platform/Environment.h"

#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

namespace qv::test {
namespace {

// Start arguments for every stand-in of a test program, split at blanks:
// ctest runs test programs a second time with other answer forms this way.
std::vector<std::string> ArgsFromEnvironment() {
    // Blanks split the arguments, so no argument can contain one; an unset variable yields no
    // arguments.
    std::vector<std::string> args;
    std::istringstream in(EnvValue("QV_STANDIN_ARGS").value_or(""));
    for (std::string arg; in >> arg;)
        args.push_back(arg);
    return args;
}

std::string Attr(const pugi::xml_node& node, const char* name) {
    return node.attribute(name).as_string();
}

// pugixml returns empty strings and zero for missing attributes, so absent fields stay empty or 0.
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
    // Each objKey keeps its values in document order.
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
    // A temporary folder is made only when none is given; ownDataDir_ keeps it until the object is
    // destroyed.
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
    run_ = StartStandinRun(port, dataDir_, extraArgs_);
    const std::string& line = run_->Address();
    const auto colon = line.rfind(':');
    if (line.rfind("http://", 0) != 0 || colon == std::string::npos || colon < 7) {
        // Copied first, because Stop releases run_, which the reference line points into.
        const std::string shown = line;
        Stop();
        throw std::runtime_error("ix-standin meldete keine Adresse (Zeile: \"" + shown + "\")");
    }
    baseUrl_ = line;
    port_ = std::stoi(line.substr(colon + 1));
}

void StandinProcess::Stop() {
    // Resetting an already empty run_ does nothing, so Stop may be called twice.
    run_.reset();
}

void StandinProcess::Restart() {
    // Restart tries the old port first so URLs already handed out stay valid; on the fallback,
    // port_ and baseUrl_ change.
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
    return HttpExchange(baseUrl_ + path, nullptr);
}

void StandinProcess::AdminPost(const std::string& path, const std::string& body) const {
    HttpExchange(baseUrl_ + path, &body);
}

std::vector<StandinEntry> StandinProcess::Entries() const {
    // The whole archive is fetched and parsed on every call.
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
    // Each rule ends with a newline; an empty list posts an empty body.
    for (const auto& rule : rules)
        body += rule + "\n";
    AdminPost("/admin/faults", body);
}

void StandinProcess::RefuseLogin(bool on) {
    // The switch travels in the query as 1 or 0, with an empty body.
    AdminPost(std::string("/admin/refuse-login?on=") + (on ? "1" : "0"), "");
}

void StandinProcess::ForgetSessions() {
    AdminPost("/admin/forget-sessions", "");
}

void StandinProcess::RefuseUploads(bool on) {
    AdminPost(std::string("/admin/refuse-uploads?on=") + (on ? "1" : "0"), "");
}

} // namespace qv::test
