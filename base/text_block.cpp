#include "base/text_block.h"

void StringTextBlock::Shorten(std::size_t size) {
    if (size >= text_.size()) return;
    text_.resize(size);
    // Only when it is worth a copy: shrink_to_fit moves the text.
    if (text_.capacity() - size > size / 8) text_.shrink_to_fit();
    Point();
}
