// TElo without a server: the messages for a missing or unreachable address
// and an import without a session.

#include "elo/U_ELO.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A fresh TElo has no index server address. Login then fails with this message, Connected stays
// false and FIXci holds no client info.
TEST(TEloOffline, EmptyAddressSaysSo) {
    TElo elo;
    std::string error;
    EXPECT_FALSE(elo.Login(error));
    EXPECT_EQ(error, "Keine Indexserver-Adresse eingetragen.");
    EXPECT_FALSE(elo.Connected());
    EXPECT_TRUE(elo.FIXci().IsNone());
}

TEST(TEloOffline, UnreachableServerNamesTheAddressAndTheTransportText) {
    TElo elo;
    // Nothing listens on loopback port 1, so the connection is refused. The message names the WSDL
    // address, built from the base URL plus /ix?WSDL, then a German explanation, then the
    // transport's own text in brackets. Only that opening is compared.
    elo.SetIXUrl("http://127.0.0.1:1/ix-Archiv");
    std::string error;
    EXPECT_FALSE(elo.Login(error));
    EXPECT_EQ(error.rfind("Keine Verbindung zu http://127.0.0.1:1/ix-Archiv/ix?WSDL: Der Server "
                          "nimmt keine Verbindung an. (",
                          0),
              0u)
        << error;
    EXPECT_FALSE(elo.Connected());

    // The reading operations try to log in themselves and report the same.
    elo.readMasks(error);
    EXPECT_EQ(error.rfind("Keine Verbindung zu", 0), 0u) << error;
    EXPECT_EQ(elo.getZeroMaskIndex(error), -1);
    EXPECT_FALSE(error.empty());
}

// With the default settings a login produces no warning. After acceptInvalidCertificates is set,
// each Login call sends one warning, even though the connection fails, so two calls give two
// warnings.
TEST(TEloOffline, EveryLoginWithoutCertificateChecksWarns) {
    TElo elo;
    std::vector<std::string> warnings;
    elo.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
    elo.SetIXUrl("http://127.0.0.1:1/ix-Archiv/");
    std::string error;
    elo.Login(error);
    EXPECT_TRUE(warnings.empty()) << "verified by default";

    elo::HttpSettings settings;
    settings.acceptInvalidCertificates = true;
    elo.SetHttpSettings(settings);
    elo.Login(error);
    elo.Login(error);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("ohne Prüfung des Serverzertifikats"), std::string::npos);
}

TEST(TEloOffline, ImportWithoutSessionFailsWithItsPrefix) {
    TElo elo;
    std::string error;
    std::int32_t objId = 7;
    // objId starts at 7 so the test can see ImportDocs set it to -1 on failure. The message
    // carries the ImportDocs prefix and speaks of the missing session, not of the missing file.
    EXPECT_FALSE(elo.ImportDocs(1, "x", "", "/nonexistent/file.txt", error, objId));
    EXPECT_EQ(objId, -1);
    EXPECT_EQ(error, "Fehler in ImportDocs. Meldung: Keine Sitzung am Indexserver geöffnet.");
}

// A file that does not exist makes upload throw runtime_error. For an existing file a refused
// connection does not throw: it comes back as the returned text starting with "Fehler beim Upload:
// Keine Verbindung zu ".
TEST(TEloOffline, UploadOfMissingFileRaisesAndRefusedConnectionIsAnAnswer) {
    TElo elo;
    EXPECT_THROW(elo.upload("http://127.0.0.1:1/upload", "/nonexistent/file.txt"),
                 std::runtime_error);
    const test::TempFolder folder;
    test::WriteFile(folder / "upload-offline.txt", "x");
    EXPECT_EQ(elo.upload("http://127.0.0.1:1/upload", folder.File("upload-offline.txt"))
                  .rfind("Fehler beim Upload: Keine Verbindung zu ", 0),
              0u);
}

} // namespace
} // namespace qv
