#include "shell/detection_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace shell {

namespace {

constexpr DWORD kSortFlags = LCMAP_SORTKEY | NORM_IGNORECASE;

// The locale the list box sorts by; the user's default when it doesn't say.
LCID LocaleOf(HWND listBox) {
    const LRESULT locale = ::SendMessageA(listBox, LB_GETLOCALE, 0, 0);
    if (locale == LB_ERR || locale == 0) return LOCALE_USER_DEFAULT;
    return MAKELCID(LOWORD(locale), SORT_DEFAULT);
}

// Appends the sort key of `name` to `keys`; a name without a key gets the empty one.
void AppendSortKey(LCID locale, const std::string& name, std::string& keys) {
    char buffer[512];
    int length = ::LCMapStringA(locale, kSortFlags, name.c_str(), -1, buffer, sizeof buffer);
    if (length > 0) {
        keys.append(buffer, std::size_t(length));
        return;
    }
    // Longer than the buffer: ask for the size.
    length = ::LCMapStringA(locale, kSortFlags, name.c_str(), -1, nullptr, 0);
    if (length <= 0) return;
    std::string key(std::size_t(length), '\0');
    length = ::LCMapStringA(locale, kSortFlags, name.c_str(), -1, &key[0], length);
    if (length > 0) keys.append(key, 0, std::size_t(length));
}

void AddSorted(HWND listBox, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (::SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())) == LB_ERRSPACE) return;
    }
}

}  // namespace

std::vector<std::uint32_t> ListBoxOrder(const std::vector<std::string>& names, LCID locale) {
    // All keys in one block: a million small strings would cost more in bookkeeping than in text.
    std::size_t characters = 0;
    for (const std::string& name : names) characters += name.size();
    std::string keys;
    keys.reserve(2 * characters + 8 * names.size());
    std::vector<std::uint32_t> starts;
    starts.reserve(names.size() + 1);
    for (const std::string& name : names) {
        starts.push_back(std::uint32_t(keys.size()));
        AppendSortKey(locale, name, keys);
    }
    starts.push_back(std::uint32_t(keys.size()));

    std::vector<std::uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0u);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(keys.data());
    // Sort keys compare as unsigned bytes, the shorter first when one begins the other.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::size_t lengthA = starts[a + 1] - starts[a], lengthB = starts[b + 1] - starts[b];
        const int c = std::memcmp(bytes + starts[a], bytes + starts[b], std::min(lengthA, lengthB));
        return c != 0 ? c < 0 : lengthA < lengthB;
    });
    return order;
}

void FillDetectionList(HWND listBox, const std::vector<std::string>& names) {
    if (names.empty()) return;
    (void)::SendMessageA(listBox, WM_SETREDRAW, FALSE, 0);
    std::vector<std::uint32_t> order;
    const bool empty = ::SendMessageA(listBox, LB_GETCOUNT, 0, 0) == 0;
    if (empty) {
        try {
            order = ListBoxOrder(names, LocaleOf(listBox));
        } catch (const std::bad_alloc&) {
            order.clear();  // the slow way below still fills the list
        }
    }
    if (order.size() == names.size()) {
        std::size_t bytes = 0;
        for (const std::string& name : names) bytes += name.size() + 1;
        // Room for every entry at once; a refusal only costs time.
        (void)::SendMessageA(listBox, LB_INITSTORAGE, WPARAM(names.size()), LPARAM(bytes));
        // Already in the box's order: each entry goes to the end, nothing is searched or moved.
        for (std::uint32_t i : order) {
            const LRESULT added =
                ::SendMessageA(listBox, LB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(names[i].c_str()));
            if (added == LB_ERRSPACE) break;  // out of memory: the list keeps what it has
        }
    } else {
        AddSorted(listBox, names);
    }
    (void)::SendMessageA(listBox, WM_SETREDRAW, TRUE, 0);
    (void)::InvalidateRect(listBox, nullptr, TRUE);
}

}  // namespace shell
