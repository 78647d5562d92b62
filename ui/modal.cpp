#include "ui/modal.h"

namespace ui {

namespace {
// The GUI thread's count of open modal steps.
int& Depth() {
    static int depth = 0;
    return depth;
}
}  // namespace

ModalScope::ModalScope() { ++Depth(); }

ModalScope::~ModalScope() { --Depth(); }

bool ModalOpen() { return Depth() > 0; }

}  // namespace ui
