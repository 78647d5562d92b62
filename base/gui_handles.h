// Move-only owners of the user-interface handles: GDI objects (fonts, brushes, pens, bitmaps,
// regions), icons, menus, image lists, windows and device contexts, and the selection of an
// object into a device context. Each is released exactly once, on every path.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "base/handles.h"

// GDI objects: DeleteObject.
template <typename T>
using GdiObject = UniqueHandle<NullHandleTraits<T, ::DeleteObject>>;

using UniqueFont = GdiObject<HFONT>;
using UniqueBrush = GdiObject<HBRUSH>;
using UniquePen = GdiObject<HPEN>;
using UniqueBitmap = GdiObject<HBITMAP>;
using UniqueRegion = GdiObject<HRGN>;

// An icon made for this program (LoadImage without LR_SHARED, CreateIconIndirect).
using UniqueIcon = UniqueHandle<NullHandleTraits<HICON, ::DestroyIcon>>;
// A menu that is not attached to a window (DestroyMenu destroys its submenus too).
using UniqueMenu = UniqueHandle<NullHandleTraits<HMENU, ::DestroyMenu>>;
using UniqueImageList = UniqueHandle<NullHandleTraits<HIMAGELIST, ::ImageList_Destroy>>;
// A window that no object of the toolkit stands for (a tooltip, say).
using UniqueWindow = UniqueHandle<NullHandleTraits<HWND, ::DestroyWindow>>;
// A memory device context (CreateCompatibleDC).
using UniqueMemoryDc = UniqueHandle<NullHandleTraits<HDC, ::DeleteDC>>;

// The device context of a window, or of the screen for nullptr (GetDC), released with ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a device context for the owner's lifetime, then the previous one back.
class SelectInDc {
public:
    SelectInDc(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~SelectInDc() { ::SelectObject(dc_, previous_); }
    SelectInDc(const SelectInDc&) = delete;
    SelectInDc& operator=(const SelectInDc&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};
