// ImportDocs against the Indexserver stand-in on loopback.
//
// 1. 1,000 imports of 10 KiB files: the client's CPU time per document, and
//    the wall time per document against a floor measured in the same run:
//    the same four HTTP exchanges per document (createDoc, checkinDocBegin,
//    upload, checkinDocEnd) with the same bodies, pre-built once and posted
//    bare over one reused connection; the few server-made values (guids,
//    upload address and answer) are put in by text replacement, so the floor
//    stores real documents too.
// 2. One import of a 1 GiB (sparse) file in a fresh process: its peak
//    resident memory, next to the same process importing a 10 KiB file.
//
//   elo_bench [1|2]                runs both, or the one named
//   ELO_BENCH_FLOOR_BUSY_US=N      the floor computes N µs of CPU time per
//                                  document (spread over its exchanges), to
//                                  show what client CPU between exchanges
//                                  costs in wall time on this machine
//   ELO_BENCH_SERVER_DELAY_MS=N    the stand-in takes N ms per call and upload
//   elo_bench --import URL FILE    (internal) one import, prints the peak RSS in KiB

#include "common/DateTime.h"
#include "common/platform/Process.h"
#include "elo/Soap.h"
#include "elo/U_ELO.h"
#include "tests/support/FileContent.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/platform/ChildProcess.h"
#include "tests/support/platform/Environment.h"
#include "tests/support/platform/ProcessUsage.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using namespace qv;
using qv::test::CpuSeconds;

namespace {

constexpr int kDocuments = 1000;
constexpr std::size_t kFileSize = 10 * 1024;
constexpr std::int32_t kInbox = 100;
constexpr std::int32_t kMailMask = 5;
constexpr std::string_view kSep = "\xC2\xB6";
// How long a child that imports one file may take.
constexpr auto kChildLimit = std::chrono::minutes(10);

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
                     {1, "erika@example.com" + std::string(kSep) + "buchhaltung@example.com"},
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

size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// CPU time the floor spends before each exchange (ELO_BENCH_FLOOR_BUSY_US / 4).
const long kFloorBusyNsPerExchange = [] {
    const auto text = test::EnvValue("ELO_BENCH_FLOOR_BUSY_US");
    return text ? std::atol(text->c_str()) * 1000 / 4 : 0L;
}();

// ELO_BENCH_SERVER_DELAY_MS=N: the stand-in takes N ms for every call of an
// import, as a real Indexserver over a network does; TElo and the floor meet
// the same delay.
std::vector<std::string> ServerDelayArgs() {
    const auto text = test::EnvValue("ELO_BENCH_SERVER_DELAY_MS");
    const long ms = text ? std::atol(text->c_str()) : 0;
    std::vector<std::string> args;
    if (ms <= 0)
        return args;
    for (const char* op : {"createDoc", "checkinDocBegin", "upload", "checkinDocEnd"}) {
        args.push_back("--fault");
        args.push_back(std::string(op) + ":*:delay:" + std::to_string(ms));
    }
    return args;
}

void BusyFor(long nanoseconds) {
    if (nanoseconds <= 0)
        return;
    const std::int64_t end = test::ThreadCpuNanoseconds() + nanoseconds;
    while (test::ThreadCpuNanoseconds() < end) {
    }
}

// One bare POST on the reused handle; the answer's body.
std::string BarePost(CURL* curl, const std::string& url, const std::string& body,
                     curl_slist* headers) {
    BusyFor(kFloorBusyNsPerExchange);
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK ||
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
        throw std::runtime_error("floor exchange failed (" + std::to_string(status) + "): " + url +
                                 " " + answer.substr(0, 300));
    return answer;
}

// The text between `open` and `close`, searched from `from`.
std::string Between(const std::string& text, const std::string& open, const std::string& close,
                    std::size_t from = 0) {
    const std::size_t begin = text.find(open, from);
    const std::size_t end =
        begin == std::string::npos ? begin : text.find(close, begin + open.size());
    if (end == std::string::npos)
        throw std::runtime_error("floor: " + open + " missing in answer");
    return text.substr(begin + open.size(), end - begin - open.size());
}

// Replaces the element `tag` whose text is `old` by one with `value`.
void ReplaceTagged(std::string& text, const std::string& tag, const std::string& old,
                   const std::string& value) {
    const std::string from = "<" + tag + ">" + old + "</" + tag + ">";
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::runtime_error("floor: " + from + " missing in template");
    text.replace(at, from.size(), "<" + tag + ">" + value + "</" + tag + ">");
}

// The envelopes of one import, built once with the client's SOAP layer as
// ImportDocs builds them, and the server-made values in them that change
// from import to import.
struct FloorBodies {
    std::string endpoint, createDoc, checkinDocBegin, checkinDocEnd, soapAction[3];
    std::string sordGuid, sordIDate, docGuid, docCreateDate, url, uploadResult;
};

struct PhaseTimes {
    double createDoc = 0, begin = 0, upload = 0, end = 0;
};

FloorBodies BuildFloorBodies(TElo& elo, const std::string& content, const fs::path& dir,
                             PhaseTimes* times = nullptr) {
    auto mark = std::chrono::steady_clock::now();
    const auto lap = [&](double PhaseTimes::*field) {
        if (times)
            times->*field += Since(mark);
        mark = std::chrono::steady_clock::now();
    };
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
    mark = std::chrono::steady_clock::now();
    const ix::EditInfo info =
        port.createDoc(ci, std::to_string(kInbox), std::to_string(kMailMask), nul, editZ);
    lap(&PhaseTimes::createDoc);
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
    mark = std::chrono::steady_clock::now();
    document = port.checkinDocBegin(ci, document);
    lap(&PhaseTimes::begin);
    std::vector<ix::DocVersion> docs = document.docs();
    bodies.url = docs.front().url();
    bodies.sordGuid = sord.String("guid");
    bodies.sordIDate = sord.String("IDateIso");
    bodies.docGuid = docs.front().String("guid");
    bodies.docCreateDate = docs.front().String("createDateIso");
    const std::string path = dir / "floor.eml";
    test::WriteFile(path, content);
    mark = std::chrono::steady_clock::now();
    bodies.uploadResult = elo.upload(bodies.url, path);
    docs.front().SetUploadResult(bodies.uploadResult);
    lap(&PhaseTimes::upload);
    if (sord.HasReplSet() && sord.ReplSetDwEmpty())
        sord.RemoveReplSet();
    bodies.checkinDocEnd = elo::soap::WriteEnvelope(
        d, d.Operation("checkinDocEnd"),
        {ci, sord, c.Selector("SORD", "mbAll"), document, c.Selector("LOCK", "NO")});
    if (times) {
        mark = std::chrono::steady_clock::now();
        port.checkinDocEnd(ci, sord, c.Selector("SORD", "mbAll"), document,
                           c.Selector("LOCK", "NO"));
        lap(&PhaseTimes::end);
    }
    bodies.soapAction[0] = d.Operation("createDoc").soapAction;
    bodies.soapAction[1] = d.Operation("checkinDocBegin").soapAction;
    bodies.soapAction[2] = d.Operation("checkinDocEnd").soapAction;
    return bodies;
}

// Four bare exchanges per document that store real documents: the same
// bodies, with the server-made values of this import put in by text
// replacement. One handle, so one reused connection.
class FloorClient {
public:
    explicit FloorClient(FloorBodies bodies) : bodies_(std::move(bodies)), curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        for (const std::string& action : bodies_.soapAction) {
            curl_slist* h = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
            h = curl_slist_append(h, ("SOAPAction: \"" + action + "\"").c_str());
            h = curl_slist_append(h, "Expect:");
            soapHeaders_.push_back(h);
        }
        uploadHeaders_ = curl_slist_append(nullptr, "Referer: REFERER");
        uploadHeaders_ = curl_slist_append(uploadHeaders_, "Content-Type:");
        uploadHeaders_ = curl_slist_append(uploadHeaders_, "Expect:");
    }
    ~FloorClient() {
        for (curl_slist* h : soapHeaders_)
            curl_slist_free_all(h);
        curl_slist_free_all(uploadHeaders_);
        curl_easy_cleanup(curl_);
    }
    FloorClient(const FloorClient&) = delete;
    FloorClient& operator=(const FloorClient&) = delete;

    void StoreOne(const std::string& content) {
        const FloorBodies& b = bodies_;
        const std::string created = BarePost(curl_, b.endpoint, b.createDoc, soapHeaders_[0]);
        const std::size_t sordAt = created.find("<sord>");
        const std::string begun = BarePost(curl_, b.endpoint, b.checkinDocBegin, soapHeaders_[1]);
        const std::string url = Between(begun, "<url>", "</url>");
        const std::string uploaded = BarePost(curl_, url, content, uploadHeaders_);
        std::string end = b.checkinDocEnd;
        ReplaceTagged(end, "guid", b.sordGuid, Between(created, "<guid>", "</guid>", sordAt));
        ReplaceTagged(end, "IDateIso", b.sordIDate,
                      Between(created, "<IDateIso>", "</IDateIso>", sordAt));
        ReplaceTagged(end, "guid", b.docGuid, Between(begun, "<guid>", "</guid>"));
        ReplaceTagged(end, "createDateIso", b.docCreateDate,
                      Between(begun, "<createDateIso>", "</createDateIso>"));
        ReplaceTagged(end, "url", b.url, url);
        ReplaceTagged(end, "uploadResult", b.uploadResult, uploaded);
        BarePost(curl_, b.endpoint, end, soapHeaders_[2]);
    }

private:
    FloorBodies bodies_;
    CURL* curl_;
    std::vector<curl_slist*> soapHeaders_;
    curl_slist* uploadHeaders_ = nullptr;
};

struct Measured {
    double wall = 0, cpu = 0;
};

// Runs `step` and adds its wall and CPU time.
template <class Step> void Measure(Measured& total, Step step) {
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    step();
    total.wall += Since(start);
    total.cpu += CpuSeconds() - cpuStart;
}

// TElo and the floor run in alternating blocks, so both meet the same
// machine load and the same archive size.
void Benchmark1(const test::StandinProcess& standin, const fs::path& dir) {
    constexpr int kBlock = 100;
    const std::string content = Content(kFileSize);
    std::vector<std::string> paths;
    for (int i = 0; i < kDocuments; ++i) {
        paths.push_back((dir / ("doc" + std::to_string(i) + ".eml")).string());
        test::WriteFile(paths.back(), content);
    }
    TElo elo;
    Connect(elo, standin.IxUrl());
    SetFields(elo);
    FloorClient floor(BuildFloorBodies(elo, content, dir));

    Measured telo, bare;
    for (int first = 0; first < kDocuments; first += kBlock) {
        Measure(telo, [&] {
            for (int i = first; i < first + kBlock; ++i) {
                std::string error;
                std::int32_t objId = 0;
                if (!elo.ImportDocs(kInbox, "Dokument " + std::to_string(i), "31.12.2013", paths[i],
                                    error, objId) ||
                    !error.empty())
                    throw std::runtime_error("ImportDocs: " + error);
            }
        });
        Measure(bare, [&] {
            for (int i = 0; i < kBlock; ++i)
                floor.StoreOne(content);
        });
    }

    PhaseTimes phases;
    constexpr int kPhaseRuns = 100;
    for (int i = 0; i < kPhaseRuns; ++i)
        BuildFloorBodies(elo, content, dir, &phases);
    elo.Logout();

    const auto perDoc = [](double seconds) { return seconds * 1000 / kDocuments; };
    std::printf(
        "Benchmark 1: %d ImportDocs of %zu KiB files (blocks of %d, alternating with the floor)\n",
        kDocuments, kFileSize / 1024, kBlock);
    std::printf("  TElo:  wall %.3f ms/doc, client CPU %.3f ms/doc\n", perDoc(telo.wall),
                perDoc(telo.cpu));
    std::printf(
        "  floor: wall %.3f ms/doc, client CPU %.3f ms/doc (4 bare exchanges per stored doc)\n",
        perDoc(bare.wall), perDoc(bare.cpu));
    std::printf("  wall ratio TElo/floor: %.2f (limit 1.30)\n", telo.wall / bare.wall);
    if (kFloorBusyNsPerExchange > 0)
        std::printf("  (the floor computed %ld µs of CPU time per document)\n",
                    kFloorBusyNsPerExchange * 4 / 1000);
    std::printf("  TElo by exchange (ms): createDoc %.3f, checkinDocBegin %.3f, upload %.3f, "
                "checkinDocEnd %.3f\n",
                phases.createDoc * 1000 / kPhaseRuns, phases.begin * 1000 / kPhaseRuns,
                phases.upload * 1000 / kPhaseRuns, phases.end * 1000 / kPhaseRuns);
}

long PeakRssOfImport(const std::string& self, const std::string& url, const fs::path& file) {
    test::ChildProcess child({self, "--import", url, file.string()}, test::OutputToPipe{});
    const auto line = child.ReadLine(kChildLimit);
    if (child.Wait(kChildLimit) != 0 || !line)
        throw std::runtime_error("import child failed: " + line.value_or(""));
    return std::stol(*line);
}

void Benchmark2(const std::string& self, const test::StandinProcess& standin, const fs::path& dir) {
    const fs::path small = dir / "small.eml";
    test::WriteFile(small, Content(kFileSize));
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
    std::printf("%ld\n", test::PeakMemoryKib());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--import")
            return ImportOne(argv[2], argv[3]);
        const test::TempFolder folder("elo_bench");
        const fs::path& dir = folder.Path();
        {
            test::StandinProcess standin(ServerDelayArgs());
            const std::string only = argc == 2 ? argv[1] : "";
            if (only != "2")
                Benchmark1(standin, dir);
            if (only != "1")
                Benchmark2(platform::ProgramPath(), standin, dir);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "elo_bench: %s\n", e.what());
        return 1;
    }
}
