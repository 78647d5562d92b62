#include "shell/detection_list.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace shell {

namespace {

constexpr DWORD kSortFlags = LCMAP_SORTKEY | NORM_IGNORECASE;

// Appends the sort key of `name` to `keys`; a name without a key gets the empty one. The name is
// turned into UTF-16 the way an ANSI list box turns what it is given, and keyed in that form.
void AppendSortKey(LCID locale, std::string_view name, std::string& keys) {
    if (name.empty() || name.size() > 0x7FFFFFF) return;
    wchar_t wide[256];
    std::wstring longer;
    const wchar_t* text = wide;
    int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), wide, 256);
    if (length <= 0) {
        length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), nullptr, 0);
        if (length <= 0) return;
        longer.assign(std::size_t(length), L'\0');
        length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), &longer[0], length);
        if (length <= 0) return;
        text = longer.data();
    }
    // A sort key is bytes, although the call counts its buffer in wide characters' place.
    unsigned char buffer[1024];
    int bytes = ::LCMapStringW(locale, kSortFlags, text, length, reinterpret_cast<LPWSTR>(buffer), sizeof buffer);
    if (bytes > 0) {
        keys.append(reinterpret_cast<const char*>(buffer), std::size_t(bytes));
        return;
    }
    bytes = ::LCMapStringW(locale, kSortFlags, text, length, nullptr, 0);
    if (bytes <= 0) return;
    std::string key(std::size_t(bytes), '\0');
    bytes = ::LCMapStringW(locale, kSortFlags, text, length, reinterpret_cast<LPWSTR>(&key[0]), bytes);
    if (bytes > 0) keys.append(key, 0, std::size_t(bytes));
}

// What a list box of strings would hold of a name: the text up to its first NUL.
std::string_view AsListed(std::string_view name) { return name.substr(0, name.find('\0')); }

struct Item {
    std::uint64_t chunk;  // eight bytes of the key, the first the most significant
    std::uint32_t position;
};
using Items = std::vector<Item>::iterator;

// Sorts the items, whose keys agree in their first `depth` bytes, by the rest of their keys.
void SortByKeys(Items first, Items last, std::size_t depth, const unsigned char* bytes,
                const std::vector<std::uint32_t>& starts) {
    for (Items item = first; item != last; ++item) {
        const std::size_t start = starts[item->position], length = starts[item->position + 1] - start;
        std::uint64_t chunk = 0;
        for (std::size_t k = depth; k < depth + 8; ++k) chunk = (chunk << 8) | (k < length ? bytes[start + k] : 0u);
        item->chunk = chunk;
    }
    std::sort(first, last, [](const Item& a, const Item& b) {
        return a.chunk != b.chunk ? a.chunk < b.chunk : a.position < b.position;
    });
    for (Items run = first; run != last;) {
        Items end = run + 1;
        while (end != last && end->chunk == run->chunk) ++end;
        const std::size_t length = starts[run->position + 1] - starts[run->position];
        // Keys that go on past these eight bytes: the next eight decide. Otherwise the run's keys
        // are equal and already in the order of their positions.
        if (end - run > 1 && length > depth + 8) SortByKeys(run, end, depth + 8, bytes, starts);
        run = end;
    }
}

}  // namespace

namespace {

DetectionListOrder::SortKeys MakeSortKeys(std::size_t count, const NameAt& nameAt, LCID locale) {
    // All keys in one block: a million small strings would cost more in bookkeeping than in text.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < count; ++i) characters += nameAt(i).size();
    DetectionListOrder::SortKeys keys;
    keys.bytes.reserve(2 * characters + 8 * count);
    keys.starts.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        keys.starts.push_back(std::uint32_t(keys.bytes.size()));
        AppendSortKey(locale, AsListed(nameAt(i)), keys.bytes);
    }
    keys.starts.push_back(std::uint32_t(keys.bytes.size()));
    return keys;
}

std::vector<std::uint32_t> OrderByKeys(const DetectionListOrder::SortKeys& keys) {
    const std::size_t count = keys.starts.size() - 1;
    // Sorted eight bytes of key at a time: by the first eight, held beside the position so that
    // the sort touches no key; then each run of equal beginnings by the next eight, and so on.
    // Each key is read once for each depth its run reaches, not once for every comparison, which
    // for a million keys is the difference between seconds and a fraction of one. Sort keys
    // compare as unsigned bytes and hold a 0 only at their end, so equal eight bytes that take in
    // the end of one key mean equal keys; those keep the order of their positions.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(keys.bytes.data());
    std::vector<Item> items(count);
    for (std::size_t i = 0; i < count; ++i) items[i].position = std::uint32_t(i);
    SortByKeys(items.begin(), items.end(), 0, bytes, keys.starts);
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = items[i].position;
    return order;
}

}  // namespace

std::vector<std::uint32_t> ListBoxOrder(std::size_t count, const NameAt& nameAt, LCID locale) {
    return OrderByKeys(MakeSortKeys(count, nameAt, locale));
}

std::vector<std::uint32_t> ListBoxOrder(const std::vector<std::string>& names, LCID locale) {
    return ListBoxOrder(names.size(), [&](std::size_t i) { return std::string_view(names[i]); }, locale);
}

void DetectionListOrder::MakeKeys() {
    if (keys || Ready()) return;
    try {
        keys = std::make_shared<SortKeys>(MakeSortKeys(count, nameAt, locale));
    } catch (const std::bad_alloc&) {
        keys.reset();  // the list stays empty; the program runs on
    }
}

void DetectionListOrder::MakeOrder() {
    if (Ready()) return;
    MakeKeys();
    if (!keys) return;
    try {
        order = std::make_shared<const std::vector<std::uint32_t>>(OrderByKeys(*keys));
    } catch (const std::bad_alloc&) {
        order.reset();
    }
    keys.reset();
}

void FillDetectionList(ui::VirtualListBox& list, DetectionListOrder& prepared) {
    list.Clear();
    prepared.MakeOrder();
    if (!prepared.Ready() || prepared.count == 0) return;
    const auto order = prepared.order;
    const NameAt nameAt = prepared.nameAt;
    (void)list.SetItems(prepared.count, [order, nameAt](std::size_t i) { return AsListed(nameAt((*order)[i])); });
}

void FillDetectionList(ui::VirtualListBox& list, std::size_t count, NameAt nameAt) {
    DetectionListOrder prepared(count, std::move(nameAt));
    FillDetectionList(list, prepared);
}

}  // namespace shell
