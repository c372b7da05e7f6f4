// Slow calls off the window's thread: a job whose window goes away before its
// result arrives gives the busy cursor back.

#include "configurator/BackgroundWork.h"

#include <QApplication>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace qv::test {
namespace {

TEST(BackgroundWork, ADroppedResultGivesTheBusyCursorBack) {
    std::atomic<bool> applied = false;
    {
        QWidget owner;
        BackgroundWork jobs(&owner);
        jobs.Run<int>(
            [] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return 1;
            },
            [&applied](int) { applied = true; });
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_FALSE(applied);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace qv::test
