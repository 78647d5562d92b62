// A TextBlock in pages of its own (VirtualAlloc): shortening it gives the pages behind the text
// back to the system where it lies, without a copy.
#pragma once

#include <cstddef>
#include <memory>

#include "base/text_block.h"

class PagedTextBlock final : public TextBlock {
public:
    // A block of `size` bytes; null when the memory can't be had.
    static std::unique_ptr<PagedTextBlock> Allocate(std::size_t size);
    ~PagedTextBlock() override;

    void Shorten(std::size_t size) override;
    std::size_t HeldBytes() const override { return committed_; }

private:
    PagedTextBlock(char* pages, std::size_t size, std::size_t committed);
    std::size_t committed_ = 0;  // bytes of the block's pages still committed
};
