/*
 * Checks when loads of one container file share a result: while a SharedContainerLoad for a path
 * is alive, load() of that path gives the same object, or the same failure, each time.
 */
#include "fwup/firmware/container_blocks.h"
#include "tests/fwup/firmware/pellam_containers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using fwup::detail::SharedContainerLoad;

class SharedContainerLoadTest : public ::testing::Test {
protected:
    QString write(QString const& name)
    {
        return cvu::test::ContainerBuilder().add(firmware_test::control_pod({})).writeTo(folder.path(), name);
    }

    QTemporaryDir folder;
    // Initialised in declaration order: write() needs folder, so folder has to stay declared above
    // both paths.
    QString const first = write("first.cvb");
    QString const second = write("second.cvb");
};

TEST_F(SharedContainerLoadTest, WalksOverItsPathShareOneLoadWhileItLives)
{
    EXPECT_NE(SharedContainerLoad::load(first), SharedContainerLoad::load(first)) << "no sharing outside one";
    // Kept outside the block so that the first load stays alive; a later load therefore cannot
    // land at its address and look equal by accident.
    std::shared_ptr<cvsw::cvbv3::CvbFile> shared;
    {
        SharedContainerLoad const sharing(first);
        shared = SharedContainerLoad::load(first);
        EXPECT_EQ(SharedContainerLoad::load(first), shared);
        EXPECT_NE(SharedContainerLoad::load(second), SharedContainerLoad::load(second)) << "another path";
        SharedContainerLoad const nested(first);
        EXPECT_EQ(SharedContainerLoad::load(first), shared) << "a nested one leaves it to the outer one";
    }
    EXPECT_NE(SharedContainerLoad::load(first), shared);
}

TEST_F(SharedContainerLoadTest, ASharedLoadThatFailedFailsForEveryWalk)
{
    auto const missing = folder.filePath("missing.cvb");
    SharedContainerLoad const sharing(missing);
    for (int walk = 0; walk < 2; ++walk) {
        try {
            SharedContainerLoad::load(missing);
            ADD_FAILURE() << "walk " << walk << " loaded a missing file";
        } catch (std::exception const& error) {
            EXPECT_STREQ(error.what(), "File does not exist") << "walk " << walk;
        }
    }
}

} // namespace
