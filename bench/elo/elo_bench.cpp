// ImportDocs against the Indexserver stand-in on loopback.
//
// 1. 1,000 imports of 10 KiB files: the client's CPU time per document, and
//    the wall time per document against a floor measured in the same run:
//    the same four HTTP exchanges per document (createDoc, checkinDocBegin,
//    upload, checkinDocEnd) with bodies of the same shape, pre-built and
//    posted bare over one reused connection.
// 2. One import of a 1 GiB (sparse) file in a fresh process: its peak
//    resident memory, next to the same process importing a 10 KiB file.
//
//   elo_bench                      runs both
//   elo_bench --import URL FILE    (internal) one import, prints the peak RSS in KiB

#include "common/U_DateTime.h"
#include "elo/Soap.h"
#include "elo/U_ELO.h"
#include "tests/support/StandinProcess.h"

#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace qv;

namespace {

constexpr int kDocuments = 1000;
constexpr std::size_t kFileSize = 10 * 1024;
constexpr std::int32_t kInbox = 100;
constexpr std::int32_t kMailMask = 5;
const std::string kSep = "\xC2\xB6";

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Connect(TElo& elo, const std::string& url) {
    elo.SetIXUrl(url);
    elo.SetUsername("Administrator");
    elo.SetPassword("elo");
    std::string error;
    if (!elo.Login(error))
        throw std::runtime_error("Login: " + error);
}

void SetFields(TElo& elo) {
    elo.MaskId = kMailMask;
    elo.IndexVals = {{0, "absender@example.com"},
                     {1, "erika@example.com" + kSep + "buchhaltung@example.com"},
                     {3, "Rechnung Nr. 4711 für März"},
                     {5, "E-Mail"}};
    elo.Zusatztext = "";
    elo.StickyNote = "";
}

std::string Content(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>('a' + i % 26);
    return content;
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// One bare POST on the reused handle.
void BarePost(CURL* curl, const std::string& url, const std::string& body, curl_slist* headers) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (curl_easy_perform(curl) != CURLE_OK)
        throw std::runtime_error("bare POST failed: " + url);
}

struct FloorBodies {
    std::string endpoint, uploadUrl, createDoc, checkinDocBegin, checkinDocEnd, soapAction[3];
};

// The envelopes of one import, built with the client's SOAP layer as
// ImportDocs builds them.
FloorBodies BuildFloorBodies(TElo& elo, const std::string& content) {
    namespace ix = elo::ix;
    ix::IXServicePortIF& port = elo.ELOIX();
    const elo::soap::ServiceDescription& d = *port.Schema();
    const ix::ClientInfo ci = elo.FIXci();
    const ix::IXServicePortC c = elo.FIXconst();
    const std::string nul(1, '\0');
    FloorBodies bodies;
    bodies.endpoint = d.endpoint;
    const elo::soap::Record editZ = c.Selector("EDIT_INFO", "mbSordDoc");
    bodies.createDoc = elo::soap::WriteEnvelope(
        d, d.Operation("createDoc"),
        {ci, std::to_string(kInbox), std::to_string(kMailMask), nul, editZ});
    const ix::EditInfo info =
        port.createDoc(ci, std::to_string(kInbox), std::to_string(kMailMask), nul, editZ);
    ix::Sord sord = info.sord();
    ix::Document document = info.document();
    sord.SetName("Dokument 1");
    sord.SetXDateIso("20131231000000");
    sord.SetDesc("");
    std::vector<ix::ObjKey> keys = sord.objKeys();
    keys[0].SetData({"absender@example.com"});
    keys[1].SetData({"erika@example.com", "buchhaltung@example.com"});
    keys[3].SetData({"Rechnung Nr. 4711 für März"});
    keys.resize(50);
    ix::ObjKey fileKey = ix::ObjKey::New(port.Schema());
    fileKey.SetId(c.IntConstant("DOC_MASK_LINE", "ID_FILENAME"));
    fileKey.SetName(c.StringConstant("DOC_MASK_LINE", "NAME_FILENAME"));
    fileKey.SetData({"doc1.eml"});
    keys.push_back(fileKey);
    sord.SetObjKeys(keys);
    ix::DocVersion version = ix::DocVersion::New(port.Schema());
    version.SetExt(".eml");
    document.SetDocs({version});
    sord.SetArchivingMode(c.IntConstant("ARCHIVING_MODE", "READWRITE"));
    bodies.checkinDocBegin =
        elo::soap::WriteEnvelope(d, d.Operation("checkinDocBegin"), {ci, document});
    document = port.checkinDocBegin(ci, document);
    std::vector<ix::DocVersion> docs = document.docs();
    bodies.uploadUrl = docs.front().url();
    docs.front().SetUploadResult(elo.upload(bodies.uploadUrl, [&] {
        const std::string path = fs::temp_directory_path() / "elo_bench_floor.eml";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }()));
    if (sord.HasReplSet() && sord.ReplSetDwEmpty())
        sord.RemoveReplSet();
    bodies.checkinDocEnd = elo::soap::WriteEnvelope(
        d, d.Operation("checkinDocEnd"),
        {ci, sord, c.Selector("SORD", "mbAll"), document, c.Selector("LOCK", "NO")});
    bodies.soapAction[0] = d.Operation("createDoc").soapAction;
    bodies.soapAction[1] = d.Operation("checkinDocBegin").soapAction;
    bodies.soapAction[2] = d.Operation("checkinDocEnd").soapAction;
    return bodies;
}

double MeasureFloor(const FloorBodies& bodies, const std::string& content) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    std::vector<curl_slist*> soapHeaders;
    for (const std::string& action : bodies.soapAction) {
        curl_slist* h = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
        h = curl_slist_append(h, ("SOAPAction: \"" + action + "\"").c_str());
        h = curl_slist_append(h, "Expect:");
        soapHeaders.push_back(h);
    }
    curl_slist* uploadHeaders = curl_slist_append(nullptr, "Referer: REFERER");
    uploadHeaders = curl_slist_append(uploadHeaders, "Content-Type:");
    uploadHeaders = curl_slist_append(uploadHeaders, "Expect:");

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDocuments; ++i) {
        BarePost(curl, bodies.endpoint, bodies.createDoc, soapHeaders[0]);
        BarePost(curl, bodies.endpoint, bodies.checkinDocBegin, soapHeaders[1]);
        BarePost(curl, bodies.uploadUrl, content, uploadHeaders);
        BarePost(curl, bodies.endpoint, bodies.checkinDocEnd, soapHeaders[2]);
    }
    const double wall = Since(start);
    for (curl_slist* h : soapHeaders)
        curl_slist_free_all(h);
    curl_slist_free_all(uploadHeaders);
    curl_easy_cleanup(curl);
    return wall;
}

void Benchmark1(const test::StandinProcess& standin, const fs::path& dir) {
    const std::string content = Content(kFileSize);
    std::vector<std::string> paths;
    for (int i = 0; i < kDocuments; ++i) {
        paths.push_back((dir / ("doc" + std::to_string(i) + ".eml")).string());
        std::ofstream(paths.back(), std::ios::binary) << content;
    }
    TElo elo;
    Connect(elo, standin.IxUrl());
    SetFields(elo);

    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDocuments; ++i) {
        std::string error;
        std::int32_t objId = 0;
        if (!elo.ImportDocs(kInbox, "Dokument " + std::to_string(i), "31.12.2013", paths[i], error,
                            objId) ||
            !error.empty())
            throw std::runtime_error("ImportDocs: " + error);
    }
    const double wall = Since(start);
    const double cpu = CpuSeconds() - cpuStart;

    const FloorBodies bodies = BuildFloorBodies(elo, content);
    const double floorCpuStart = CpuSeconds();
    const double floorWall = MeasureFloor(bodies, content);
    const double floorCpu = CpuSeconds() - floorCpuStart;
    elo.Logout();

    std::printf("Benchmark 1: %d ImportDocs of %zu KiB files\n", kDocuments, kFileSize / 1024);
    std::printf("  TElo:  wall %.3f ms/doc, client CPU %.3f ms/doc\n", wall * 1000 / kDocuments,
                cpu * 1000 / kDocuments);
    std::printf("  floor: wall %.3f ms/doc, client CPU %.3f ms/doc (4 bare exchanges per doc)\n",
                floorWall * 1000 / kDocuments, floorCpu * 1000 / kDocuments);
    std::printf("  wall ratio TElo/floor: %.2f (limit 1.30)\n", wall / floorWall);
}

long PeakRssOfImport(const std::string& self, const std::string& url, const fs::path& file) {
    const std::string command = "'" + self + "' --import '" + url + "' '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot start " + command);
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) != 0 || !read)
        throw std::runtime_error("import child failed: " + std::string(line));
    return std::stol(line);
}

void Benchmark2(const std::string& self, const test::StandinProcess& standin, const fs::path& dir) {
    const fs::path small = dir / "small.eml";
    std::ofstream(small, std::ios::binary) << Content(kFileSize);
    const fs::path big = dir / "big.bin";
    std::ofstream(big, std::ios::binary).close();
    fs::resize_file(big, 1ull << 30); // sparse: no GiB written up front
    const long smallRss = PeakRssOfImport(self, standin.IxUrl(), small);
    const auto start = std::chrono::steady_clock::now();
    const long bigRss = PeakRssOfImport(self, standin.IxUrl(), big);
    const double seconds = Since(start);
    std::printf("Benchmark 2: ImportDocs of a 1 GiB file in a fresh process\n");
    std::printf("  peak RSS: %.1f MiB (10 KiB file: %.1f MiB), limit 64 MiB; %.1f s\n",
                bigRss / 1024.0, smallRss / 1024.0, seconds);
}

int ImportOne(const std::string& url, const std::string& file) {
    TElo elo;
    Connect(elo, url);
    SetFields(elo);
    std::string error;
    std::int32_t objId = 0;
    if (!elo.ImportDocs(kInbox, "", "", file, error, objId) || !error.empty()) {
        std::printf("0 %s\n", error.c_str());
        return 1;
    }
    elo.Logout();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--import")
            return ImportOne(argv[2], argv[3]);
        const fs::path dir =
            fs::temp_directory_path() / ("elo_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        {
            test::StandinProcess standin;
            Benchmark1(standin, dir);
            Benchmark2(fs::canonical("/proc/self/exe").string(), standin, dir);
        }
        fs::remove_all(dir);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "elo_bench: %s\n", e.what());
        return 1;
    }
}
