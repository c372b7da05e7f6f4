// Config.xml: loading, reading every setting through the binding, one write
// and saving; what was saved must load again.

#include "FuzzCheck.h"
#include "config/config.h"

#include <stdexcept>

namespace {

using namespace qv;

// Integer getters throw ConfigError for text that is no number.
template <class Get> void Read(Get get) {
    try {
        get();
    } catch (const ConfigError&) {
    }
}

void ReadIndexList(std::int32_t count, const auto& list) {
    for (std::int32_t i = 0; i < count && i < 64; ++i) {
        const auto item = list.index(i);
        Read([&] { return item->name(); });
        item->Text();
    }
}

void ReadElo(const std::shared_ptr<IXMLELOType>& elo) {
    const auto ix = elo->IX();
    ix->User();
    ix->Password();
    ix->WSDL();
    ix->CAFile();
    IsYes(ix->AcceptInvalidCertificates());
    Read([&] { return ix->ConnectTimeoutSec(); });
    Read([&] { return ix->TimeoutSec(); });
    Read([&] { return elo->DestinationObjId(); });
    const auto mask = elo->Mask();
    Read([&] { return mask->value(); });
    mask->commentAsStickyNote();
    mask->BodyTextAsAdditionaltext();
    ReadIndexList(mask->Count(), *mask);
    const auto objShort = elo->ObjShort();
    ReadIndexList(objShort->Count(), *objShort);
    elo->ASScript();
    elo->ASURL();
}

void ReadAll(const std::shared_ptr<IXMLQvInbridgeType>& root) {
    const auto global = root->Global();
    ReadElo(global->ELO());
    Read([&] { return global->Service()->IntervalMin(); });
    Read([&] { return global->Service()->JournalDays(); });
    global->TempFileFolder();
    global->Log()->Folder();
    Read([&] { return global->Log()->Level(); });
    global->David()->Root();
    const auto profiles = root->profiles();
    for (std::int32_t i = 0; i < profiles->Count() && i < 64; ++i) {
        const auto profile = profiles->profile(i);
        profile->name();
        Read([&] { return profile->process(); });
        profile->active();
        const auto tobit = profile->Tobit();
        tobit->Source();
        tobit->Processed();
        tobit->Error();
        tobit->Filter();
        tobit->Marker();
        tobit->Delete();
        ReadElo(profile->ELO());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto document = TQvInbridgeDocument::LoadFromText(fuzz::Bytes(data, size), "Config.xml");
        const auto root = document.Root();
        ReadAll(root);
        root->Global()->Log()->SetLevel(3);
        std::string saved;
        try {
            saved = document.SaveToText();
        } catch (const ConfigError&) {
            return 0; // a character the file's code page cannot hold
        }
        const auto again = TQvInbridgeDocument::LoadFromText(saved, "Config.xml");
        fuzz::Require(again.Root()->Global()->Log()->Level() == 3, "saved setting is lost");
    } catch (const ConfigError&) {
    }
    return 0;
}
