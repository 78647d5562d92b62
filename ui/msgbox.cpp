/*
 * Shows message boxes inside a ModalScope, through a replaceable handler when one is set,
 * otherwise through MessageBoxA.
 */
#include "ui/msgbox.h"

#include "ui/modal.h"

namespace ui {

namespace {
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}
}  // namespace

int MsgBox(HWND owner, const std::string& text, const std::string& title, UINT flags) {
    const ModalScope modal;  // nothing queued starts while it is open
    // An empty handler falls through to the system box.
    if (Handler()) return Handler()(owner, text, title, flags);
    return ::MessageBoxA(owner, text.c_str(), title.c_str(), flags);
}

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

}  // namespace ui
