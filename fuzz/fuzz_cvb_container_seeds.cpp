// Writes the seed corpus of fuzz_cvb_container, containers from the test fixture, into the folder given:
// fuzz/corpus/fuzz_cvb_container/ when the format or the default keys change.
#include "tests/support/containers/container_builder.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

using cvsw::cvbv3::block_type_id;
using cvu::test::ContainerBuilder;
using cvu::test::DeclaredBlock;

// The key is looked up by the same id the block declares. The image is one byte repeated
// `imageLength` times, so 0 gives a block with an empty image.
DeclaredBlock block(cvsw::cvbv3::BlockTypeId const& id, QByteArray const& header, int imageLength)
{
    return {id, header, QByteArray(imageLength, '\x5C'), cvu::test::pellam_block_key(id)};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    QDir const folder(QString::fromLocal8Bit(argv[1]));
    // Named because it is used twice: first in the full container and then alone in
    // control_pod.cvb.
    auto const pod = block(block_type_id("PLLMCP01"), cvu::test::revisioned_metadata_header({}), 300);
    auto const pellam =
        ContainerBuilder()
            .add(pod)
            .add(block(block_type_id("PLLMOSA1"), cvu::test::revisioned_metadata_header({}), 40))
            .add(block(block_type_id("PLLMOSN1"), cvu::test::short_metadata_header({}), 0))
            .add(block(block_type_id("GRAPHAS1"), cvu::test::short_metadata_header({}), 33))
            .build();
    struct Seed {
        char const* name;
        QByteArray bytes;
    };
    // The damaged seed starts from the bytes of pellam.cvb, so only the damage tells the two
    // apart.
    Seed const seeds[] = {
        {"pellam.cvb", pellam},
        {"empty.cvb", ContainerBuilder().build()},
        {"control_pod.cvb", ContainerBuilder().add(pod).build()},
        {"altered_payload.cvb", cvu::test::damaged(pellam, cvu::test::Damage::ALTERED_PAYLOAD, 1)},
    };
    for (auto const& seed : seeds) {
        QFile out(folder.filePath(QString::fromLatin1(seed.name)));
        // `write` gives the number of bytes taken, or -1, so one comparison catches a failure and
        // a short write. QFile creates no folders: the folder given must exist already.
        if (!out.open(QIODevice::WriteOnly) || out.write(seed.bytes) != seed.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
