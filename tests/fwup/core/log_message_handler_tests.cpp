/*
 * Sends messages through QMessageLogger and the cvsw log facade into the installed handler and
 * compares the exact bytes it writes. The handler's two global output files are redirected for
 * each test, and written() requires both to hold the same content.
 */
#include "cvsw/log/log.h"
#include "fwup/core/log_message_handler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points both outputs of the handler at files of a temporary folder for the test's duration.
class LogMessageHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwup::logFile.setFileName(folder.filePath("log_0"));
        fwup::stdoutFile.setFileName(folder.filePath("stdout"));
        ASSERT_TRUE(fwup::logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        ASSERT_TRUE(fwup::stdoutFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Installed last, so that no message reaches the handler before its files are open.
        previous = qInstallMessageHandler(fwup::log_message_handler);
    }

    void TearDown() override
    {
        // Taken out before the files close, for the same reason in reverse.
        qInstallMessageHandler(previous);
        fwup::logFile.close();
        fwup::stdoutFile.close();
    }

    static QByteArray contents(QFile const& file)
    {
        // Reads through a second handle while the handler's file is still open, so a message is
        // found only if it has been flushed.
        QFile reader(file.fileName());
        EXPECT_TRUE(reader.open(QIODevice::ReadOnly));
        return reader.readAll();
    }

    QByteArray written()
    {
        auto const log = contents(fwup::logFile);
        EXPECT_EQ(log, contents(fwup::stdoutFile));
        return log;
    }

    QTemporaryDir folder;
    // Stays null if SetUp stops early; installing null brings back Qt's default handler.
    QtMessageHandler previous = nullptr;
};

TEST_F(LogMessageHandlerTest, WritesOneLinePerMessageToBothOutputs)
{
    QMessageLogger("lib/x/y.cpp", 42, nullptr).warning("first");
    QMessageLogger("a.cpp", 7, nullptr).critical("second");
    QMessageLogger("b.cpp", 8, nullptr).info("third");
    EXPECT_EQ(written(), "   Loc: [lib/x/y.cpp:42] W - first\n"
                         "   Loc: [a.cpp:7] C - second\n"
                         "   Loc: [b.cpp:8] I - third\n");
}

TEST_F(LogMessageHandlerTest, DropsDebugMessages)
{
    QMessageLogger("a.cpp", 1, nullptr).debug("hidden");
    CVSW_LOG(cvsw::log::Level::DEBUG, 0, "hidden too");
    EXPECT_EQ(written(), "");
}

TEST_F(LogMessageHandlerTest, MessagesWithoutSourceLocationLeaveTheLocationOut)
{
    QMessageLogger().warning("plain");
    // An empty file name is treated like a missing one.
    QMessageLogger("", 0, nullptr).info("empty");
    EXPECT_EQ(written(), "   W - plain\n"
                         "   I - empty\n");
}

TEST_F(LogMessageHandlerTest, NamesAFacadeMessagesSourceTwice)
{
    cvsw::log::Value const seven = cvsw::log::Value::integer(7);
    cvsw::log::impl::log_locally(cvsw::log::Level::WARNING, 0, "lib/x/y.cpp", 42, "Key %1 missing", &seven,
                                 1);
    cvsw::log::impl::log_locally(cvsw::log::Level::EVENT, 0, "e.cpp", 3, "event", nullptr, 0);
    EXPECT_EQ(written(), "   Loc: [lib/x/y.cpp:42] W - W|y.cpp:42|Key 7 missing\n"
                         "   Loc: [e.cpp:3] I - V|e.cpp:3|event\n");
}

TEST_F(LogMessageHandlerTest, WritesLatin1WithQuestionMarksForOtherCharacters)
{
    // The literal is split because a hex escape would otherwise take the following e as another
    // digit.
    QMessageLogger().warning("%s", "Gr\xc3\xb6\xc3\x9f"
                                   "e \xe6\x97\xa5\xe6\x9c\xac");
    // The two umlaut-range letters shrink to one byte each, and each three-byte character becomes
    // a single question mark.
    EXPECT_EQ(written(), "   W - Gr\xf6\xdf"
                         "e ??\n");
}

} // namespace
