#include "base/text_block_win32.h"

#include <windows.h>

#include <algorithm>

namespace {

std::size_t PageSize() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

std::size_t RoundUp(std::size_t size, std::size_t page) { return (size + page - 1) / page * page; }

}  // namespace

std::unique_ptr<PagedTextBlock> PagedTextBlock::Allocate(std::size_t size) {
    const std::size_t page = PageSize();
    if (size > static_cast<std::size_t>(-1) - page) return nullptr;
    const std::size_t committed = RoundUp(size == 0 ? 1 : size, page);
    void* pages = ::VirtualAlloc(nullptr, committed, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!pages) return nullptr;
    return std::unique_ptr<PagedTextBlock>(new PagedTextBlock(static_cast<char*>(pages), size, committed));
}

PagedTextBlock::PagedTextBlock(char* pages, std::size_t size, std::size_t committed) : committed_(committed) {
    data_ = pages;
    size_ = size;
}

PagedTextBlock::~PagedTextBlock() {
    // Releasing the whole reservation can't fail for an address VirtualAlloc returned.
    (void)::VirtualFree(data_, 0, MEM_RELEASE);
}

void PagedTextBlock::Touch(std::size_t from, std::size_t size) {
    if (from >= committed_) return;
    const std::size_t page = PageSize();
    const std::size_t end = from + std::min(size, committed_ - from);
    // Only the pages that begin inside the range: another thread may be filling the bytes before it.
    for (std::size_t at = RoundUp(from, page); at < end; at += page) static_cast<volatile char*>(data_)[at] = 0;
}

void PagedTextBlock::Shorten(std::size_t size) {
    if (size >= size_) return;
    size_ = size;
    const std::size_t keep = RoundUp(size == 0 ? 1 : size, PageSize());
    if (keep >= committed_) return;
    // Refused, the pages simply stay committed until the block goes.
    if (::VirtualFree(data_ + keep, committed_ - keep, MEM_DECOMMIT)) committed_ = keep;
}
