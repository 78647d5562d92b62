// Whether the program is inside a modal step: a message box, a modal window, a system dialog, or a
// handler that asks a question and then acts on the answer while messages run. Work that arrives
// from elsewhere meanwhile (a path handed over, a drive to scan) waits until the step is over:
// started inside it, it would act on what the user is answering about.
#pragma once

namespace ui {

// Marks a modal step for as long as it lives; steps nest. GUI thread only.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

// True while any ModalScope lives.
bool ModalOpen();

}  // namespace ui
