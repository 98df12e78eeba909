// Compiled as in a release build (QT_NO_DEBUG, see CMakeLists.txt): messages still name their source.
#include "tests/support/message_capture.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#ifdef QT_DEBUG
#error "this file must be compiled as in a release build"
#endif

namespace {

TEST(ReleaseBuildMessages, NameTheirSourceFileAndLine)
{
    cvu::test::MessageCapture capture;
    qInfo("where from");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_TRUE(capture.messages().front().file.endsWith(QStringLiteral("release_log_context_tests.cpp")))
        << capture.messages().front().file.toStdString();
    EXPECT_GT(capture.messages().front().line, 0);
}

} // namespace
