// A block of text read whole (a file's bytes) for a reader that keeps pieces of it: the reader
// may move what it keeps to the front and shorten the block, which then gives back the memory
// behind. Plain C++; the programs read files into page-backed blocks (base/text_block_win32.h).
#pragma once

#include <cstddef>
#include <string>

class TextBlock {
public:
    virtual ~TextBlock() = default;
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Keeps the first `size` bytes (no more than there are) and gives back what the rest held,
    // as far as it can. data() may change.
    virtual void Shorten(std::size_t size) = 0;
    // Bytes of memory the block holds.
    virtual std::size_t HeldBytes() const = 0;

protected:
    TextBlock() = default;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A block in a std::string: shortening it by much moves the text into a smaller string.
class StringTextBlock final : public TextBlock {
public:
    explicit StringTextBlock(std::string&& text) : text_(std::move(text)) { Point(); }
    void Shorten(std::size_t size) override;
    std::size_t HeldBytes() const override { return text_.capacity(); }

private:
    void Point() {
        data_ = text_.empty() ? nullptr : &text_[0];
        size_ = text_.size();
    }
    std::string text_;
};
