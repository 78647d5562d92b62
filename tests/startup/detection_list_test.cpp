// Filling the detection list: the same entries in the same order as adding each name to a
// sorted list box of strings one by one, whatever the names hold, no limit of 32767 entries, and a
// fill whose cost doesn't grow with the number of names in messages to the box.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/detection_list.h"
#include "ui/dpi.h"

namespace {

// A sorted list box like the main window's lstVirList, on a hidden window of its own.
class SortedBox {
public:
    SortedBox() {
        box_ = ::CreateWindowExA(0, "LISTBOX", "", WS_POPUP | WS_VSCROLL | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                                 0, 0, 200, 200, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    }
    ~SortedBox() { ::DestroyWindow(box_); }
    HWND hwnd() const { return box_; }
    int Count() const { return int(::SendMessageA(box_, LB_GETCOUNT, 0, 0)); }
    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        for (int i = 0; i < Count(); ++i) {
            std::string text(std::size_t(::SendMessageA(box_, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, '\0');
            text.resize(std::size_t(::SendMessageA(box_, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&text[0]))));
            items.push_back(text);
        }
        return items;
    }
    // The slow way: the box sorts each name in.
    void AddEach(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            ::SendMessageA(box_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }

private:
    HWND box_;
};

// The detection list as the main window has it, on a hidden window of its own.
class DetectionBox {
public:
    DetectionBox() {
        parent_ = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr,
                                    ::GetModuleHandleA(nullptr), nullptr);
        list.Create(parent_, 7, ui::Bounds{0, 0, 200, 200}, nullptr);
    }
    ~DetectionBox() { ::DestroyWindow(parent_); }
    void Fill(const std::vector<std::string>& names) {
        kept_ = names;
        shell::FillDetectionList(list, kept_.size(), [this](std::size_t i) { return std::string_view(kept_[i]); });
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        for (int i = 0; i < list.ListCount(); ++i) items.push_back(list.ItemText(i));
        return items;
    }
    ui::VirtualListBox list;

private:
    HWND parent_;
    std::vector<std::string> kept_;  // the names live with their owner, as the database's do
};

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// Both boxes list the same names in the same order (names equal but for case may trade places).
void ExpectSameOrder(const std::vector<std::string>& filled, const std::vector<std::string>& added) {
    ASSERT_EQ(filled.size(), added.size());
    for (std::size_t i = 0; i < filled.size(); ++i)
        ASSERT_TRUE(SameIgnoringCase(filled[i], added[i])) << i << ": " << filled[i] << " / " << added[i];
    std::vector<std::string> a = filled, b = added;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "the very same entries";
}

}  // namespace

TEST(DetectionList, OrderIsTheListBoxsOwn) {
    // Case, digits, punctuation that sorts before letters or is ignored at first (- and '),
    // accented letters of the ANSI code page, repeats, an empty name, prefixes.
    const std::vector<std::string> names = {
        "W32.Worm.B", "w32.worm.a", "TH.HALVEX.TEST.A", "WORM.HALVEX.TEST.B", "W32.Worm.B", "A_B", "AB", "A.B",
        "A-B", "A'B", "a1", "A10", "A2", "AA", "a", "A B", "Z", "z.", "_X", "~y", "1a", "\xC4rger", "Aerger",
        "\xE9t\xE9", "ete", "", "TH.DROP.LOOPS.A.1", "TH.DROP.LOOPS.A.1", "TH.DROP.VB.DU.1", "co-op", "coop",
        "MGEN.HALVEX.TEST.D", "VGEN.HALVEX.TEST.C", "Z\xFCrich", "Zurich", "[x]", "(x)", "x!", "x#"};
    DetectionBox filled;
    SortedBox added;
    filled.Fill(names);
    added.AddEach(names);
    EXPECT_EQ(filled.list.ListCount(), int(names.size())) << "one entry for each name, repeats included";
    ExpectSameOrder(filled.Items(), added.Items());
}

TEST(DetectionList, RandomNamesAgreeWithTheBox) {
    const std::string letters = "AaBbCcXxZz0129._-' ~!\xC4\xE4\xD6\xE9\xDF";
    std::uint32_t state = 12345;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        std::string name;
        const int length = 1 + int(next() % 8);
        for (int k = 0; k < length; ++k) name += letters[next() % letters.size()];
        names.push_back(name);
    }
    DetectionBox filled;
    SortedBox added;
    filled.Fill(names);
    added.AddEach(names);
    ExpectSameOrder(filled.Items(), added.Items());
}

TEST(DetectionList, MoreThan32767NamesAreAllListed) {
    std::vector<std::string> names;
    for (int i = 40000; i > 0; --i) names.push_back("W32.GEN." + std::to_string(i));
    DetectionBox box;
    box.Fill(names);
    ASSERT_EQ(box.list.ListCount(), 40000);
    ASSERT_EQ(::SendMessageA(box.list.hwnd(), LB_GETCOUNT, 0, 0), 40000) << "the box itself counts them all";
    const std::vector<std::string> items = box.Items();
    EXPECT_EQ(items.front(), "W32.GEN.1");
    EXPECT_EQ(items.back(), "W32.GEN.9999");
    for (std::size_t i = 1; i < items.size(); ++i)
        ASSERT_LE(::lstrcmpiA(items[i - 1].c_str(), items[i].c_str()), 0) << i;
}

TEST(DetectionList, AnotherFillReplacesTheEntries) {
    DetectionBox box;
    box.Fill({"M", "B", "y"});
    box.Fill({"Z", "a", "N", "c", "A"});
    SortedBox added;
    added.AddEach({"Z", "a", "N", "c", "A"});
    ExpectSameOrder(box.Items(), added.Items());
    EXPECT_EQ(box.list.ItemText(5), "") << "nothing beyond the entries";
    EXPECT_EQ(box.list.ItemText(-1), "");
}

// A name is listed as a list box of strings would list it: up to its first NUL.
TEST(DetectionList, NamesEndAtTheirFirstNul) {
    using namespace std::string_literals;
    DetectionBox box;
    box.Fill({"B\0A"s, "A\0Z"s, "C"});
    EXPECT_EQ(box.Items(), (std::vector<std::string>{"A", "B", "C"}));
}

// Typing a letter in the box goes to the next entry that begins with it, in either case.
TEST(DetectionList, ALetterGoesToTheNextEntryBeginningWithIt) {
    DetectionBox box;
    box.Fill({"worm.b", "TH.A", "W32.C", "Trojan", "worm.a", "", "7z"});
    ASSERT_EQ(box.Items(), (std::vector<std::string>{"", "7z", "TH.A", "Trojan", "W32.C", "worm.a", "worm.b"}));
    const struct {
        char typed;
        int caret, expected;
    } cases[] = {{'w', -1, 4}, {'W', 0, 4}, {'w', 4, 5}, {'w', 5, 6}, {'w', 6, 4}, {'t', 3, 2},
                 {'7', 6, 1},  {'x', 2, -2}, {'.', 0, -2}};
    for (const auto& c : cases)
        EXPECT_EQ(box.list.CharToItem(c.typed, c.caret), c.expected) << c.typed << " after " << c.caret;
    DetectionBox empty;
    EXPECT_EQ(empty.list.CharToItem('a', -1), -2);
}

namespace {

// Counts the messages a window gets, by number, while it is subclassed.
class MessageCounter {
public:
    explicit MessageCounter(HWND window) : window_(window) {
        ::SetPropA(window, "MessageCounter", this);
        previous_ = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageCounter::Proc)));
    }
    ~MessageCounter() {
        ::SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        ::RemovePropA(window_, "MessageCounter");
    }
    int operator[](UINT message) const {
        int n = 0;
        for (UINT m : messages_) n += m == message;
        return n;
    }
    std::size_t total() const { return messages_.size(); }

private:
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = static_cast<MessageCounter*>(::GetPropA(w, "MessageCounter"));
        self->messages_.push_back(msg);
        return ::CallWindowProcA(self->previous_, w, msg, wParam, lParam);
    }
    HWND window_;
    WNDPROC previous_ = nullptr;
    std::vector<UINT> messages_;
};

}  // namespace

// The cost of the fill by its shape: a box of strings that sorts each name in (LB_ADDSTRING)
// searches and moves entries for every one of them, which grows with the square of their number;
// even appending copies every name. The fill tells the box how many entries there are, and that
// is all.
TEST(DetectionList, TheFillSendsTheBoxAFewMessagesWhateverTheNumberOfNames) {
    for (int count : {10, 20000}) {
        std::vector<std::string> names;
        for (int i = count; i > 0; --i) names.push_back("W32.GEN." + std::to_string(i * 7 % 20011));
        DetectionBox box;
        MessageCounter counted(box.list.hwnd());
        box.Fill(names);
        EXPECT_EQ(counted[LB_ADDSTRING], 0) << count;
        EXPECT_EQ(counted[LB_INSERTSTRING], 0) << count;
        EXPECT_LE(counted.total(), 16u) << count << " names: the number of messages doesn't grow with them";
        EXPECT_EQ(box.list.ListCount(), count);
    }
}

TEST(DetectionList, NoNamesNoEntries) {
    DetectionBox box;
    box.Fill({});
    EXPECT_EQ(box.list.ListCount(), 0);
    EXPECT_TRUE(shell::ListBoxOrder(std::vector<std::string>{}, LOCALE_USER_DEFAULT).empty());
}
