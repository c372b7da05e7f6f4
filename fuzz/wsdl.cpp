// The Indexserver's WSDL: the service description, then an envelope for each
// operation it describes, which must be well-formed.

#include "EnvelopeCheck.h"
#include "FuzzCheck.h"
#include "elo/Soap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv::elo::soap;
    try {
        const ServiceDescription description =
            ReadWsdl(qv::fuzz::Bytes(data, size), "IndexServer", "IXServicePortIFPort");
        for (const auto& [name, type] : description.types) {
            for (const MemberDef& member : type.members)
                description.Type(member.type);
            description.Type(type.itemType);
        }
        for (const auto& [name, op] : description.operations) {
            const std::vector<Arg> args(op.input.size(), Arg(std::string("text")));
            qv::fuzz::RequireWellFormed(
                WriteEnvelope(description, description.Operation(name), args));
        }
    } catch (const WsdlError&) {
    }
    return 0;
}
