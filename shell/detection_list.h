// The detection list (the settings panel's list of every name of the signature database), sorted
// as a sorted list box of strings would sort them. A box of strings places each new entry by a
// binary search and moves every entry behind it, and copies every name: a million names cost
// seconds and a hundred megabytes. Here the names are put into that order once, through sort keys,
// and a box without data of its own shows them from where they already are.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/virtual_list_box.h"

namespace shell {

using NameAt = std::function<std::string_view(std::size_t index)>;

// The positions of names 0 to count - 1 in the order a sorted list box of this locale lists them
// (the order of CompareString without case, through sort keys); equal names keep their order.
std::vector<std::uint32_t> ListBoxOrder(std::size_t count, const NameAt& nameAt, LCID locale);
std::vector<std::uint32_t> ListBoxOrder(const std::vector<std::string>& names, LCID locale);

// Names put into list-box order in two parts, so that each fits into one of the pauses of the
// start-up: the sort keys (one call of the system for each name), then the sort.
struct DetectionListOrder {
    struct SortKeys {
        std::string bytes;                  // every key, one after the other
        std::vector<std::uint32_t> starts;  // where each begins, and the end of the last
    };

    DetectionListOrder() = default;
    DetectionListOrder(std::size_t count, NameAt nameAt, LCID locale = LOCALE_USER_DEFAULT)
        : count(count), nameAt(std::move(nameAt)), locale(locale) {}

    // The first part. Out of memory, there are no keys, and the list will stay empty.
    void MakeKeys();
    // The second part (the first too when it hasn't run); the keys are let go.
    void MakeOrder();
    bool Ready() const { return order && order->size() == count; }

    std::size_t count = 0;
    NameAt nameAt;
    LCID locale = LOCALE_USER_DEFAULT;
    std::shared_ptr<SortKeys> keys;
    std::shared_ptr<const std::vector<std::uint32_t>> order;
};

// Shows the names in `list`, one entry for each name, repeats included, in list-box order. Every
// name is shown: the list boxes of the Windows NT family hold more than 32767 entries. `nameAt`
// must stay valid while the list shows them. Without an order (no memory for it) the list stays
// empty. The order is made here when it isn't ready.
void FillDetectionList(ui::VirtualListBox& list, DetectionListOrder& prepared);
void FillDetectionList(ui::VirtualListBox& list, std::size_t count, NameAt nameAt);

}  // namespace shell
