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
    // Writes the first byte of each page that begins in [from, from + size), and nothing else. A
    // file read into pages never touched costs far more (under Wine, a third more for a whole
    // database file) than the same read after this.
    void Touch(std::size_t from, std::size_t size);
    std::size_t HeldBytes() const override { return committed_; }

private:
    PagedTextBlock(char* pages, std::size_t size, std::size_t committed);
    std::size_t committed_ = 0;  // bytes of the block's pages still committed
};
