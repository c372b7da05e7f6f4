// Answers of the Indexserver: SOAP envelopes with a result record or a fault,
// read against tests/unit/elo/small.wsdl, read through the typed IX views and
// sent back in a new envelope, which must be well-formed XML with every
// prefix declared. The first byte chooses the operation and HTTP status.

#include "EnvelopeCheck.h"
#include "FuzzCheck.h"
#include "elo/ix.h"

#include <fstream>
#include <sstream>

namespace {

using namespace qv::elo;
using namespace qv::elo::soap;

SchemaPtr LoadSchema() {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/unit/elo/small.wsdl", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::make_shared<const ServiceDescription>(
        ReadWsdl(text.str(), "IndexServer", "IXServicePortIFPort"));
}

void ReadViews(const Record& result) {
    const ix::LoginResult login(result);
    login.ticketLifetime();
    login.clientInfo().ticket();
    for (const Record& item : result.Items()) {
        item.String("name");
        item.Integer("id");
    }
    result.ItemTexts();
    const ix::IXServicePortC constants(result);
    try {
        constants.IntConstant("clientInfo", "changedMembers");
        constants.StringConstant("clientInfo", "ticket");
    } catch (const std::runtime_error&) {
    }
}

void SendBack(const SchemaPtr& schema, Record result) {
    const OperationDef& op = schema->Operation("checkinSord");
    const ix::ClientInfo clientInfo = ix::LoginResult(result).clientInfo();
    qv::fuzz::RequireWellFormed(
        WriteEnvelope(*schema, op, {clientInfo, result, Record(), result.ItemTexts()}));
    qv::fuzz::RequireWellFormed(WriteEnvelope(*schema, op, {result, Record(), clientInfo, result.Items()}));
    // Changed records go back as well.
    result.SetString("ticket", "T");
    result.MemberOrNew("clientInfo").SetInt("changedMembers", 1);
    qv::fuzz::RequireWellFormed(WriteEnvelope(*schema, op, {result, result, result, std::string("x")}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SchemaPtr kSchema = LoadSchema();
    if (size == 0)
        return 0;
    const OperationDef& op = kSchema->Operation(data[0] % 2 == 0 ? "login" : "checkinSord");
    const long status = data[0] & 0x80 ? 500 : 200;
    try {
        const Record result =
            ReadResponse(kSchema, op, qv::fuzz::Bytes(data + 1, size - 1), status, "http://ix");
        if (result.IsNone())
            return 0;
        ReadViews(result);
        SendBack(kSchema, result);
    } catch (const SoapFault&) {
    } catch (const TransportError&) {
    }
    return 0;
}
