#pragma once

#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/headers.h"

#include <memory>

namespace cvsw::cvbv3 {

class CvbFile;

// Answers the loader's questions about a main header.
class MainHeaderValidator {
public:
    MainHeaderValidator(CvbFile const& file, MainHeader const& header);

    bool magicNumberIsValid() const;
    bool versionNumberIsValid() const;
    bool reservedBytesValid() const;
    bool headerCRCIsValid() const;
    bool numberOfBlocksIsValid() const;
    bool dataSizeIsValid() const;
    bool buildDescriptionIsValid() const { return false; }
    bool cryptoHashIsValid() const { return true; }

private:
    CvbFile const& file_;
    MainHeader const& header_;
};

// Answers the loader's questions about a block header and, when it has the block, its payload.
class BlockHeaderValidator {
public:
    explicit BlockHeaderValidator(std::shared_ptr<CvbBlock> const& block);
    explicit BlockHeaderValidator(BlockHeader& header);

    bool magicNumberIsValid() const;
    bool headerCrcIsValid() const;
    bool dataSizeIsValid() const;
    bool dataCrcIsValid() const;
    bool blockIdIsValid() const;
    bool buildDescriptionIsValid() const { return false; }
    bool isValid() const;

private:
    std::shared_ptr<CvbBlock> block_;
    BlockHeader const& header_;
};

} // namespace cvsw::cvbv3
