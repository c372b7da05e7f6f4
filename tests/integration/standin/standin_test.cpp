// The Indexserver stand-in as a peer: raw SOAP envelopes posted with libcurl.

#include "tests/support/StandinProcess.h"

#include <gtest/gtest.h>

TEST(Standin, StartsAndReportsItsAddress) {
    qv::test::StandinProcess standin;
    EXPECT_EQ(standin.BaseUrl().rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_TRUE(standin.Entries().empty());
}
