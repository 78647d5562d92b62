/*
 * Loads the program's icon resource from the running executable at the system's large or small
 * icon size; LR_SHARED hands back a shared handle, which callers do not destroy.
 */
#include "ui/resources.h"

namespace ui {

HICON ProgramIcon() {
    return static_cast<HICON>(::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON,
                                           ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), LR_SHARED));
}

// Same resource, sized for the system's small icon slots.
HICON ProgramIconSmall() {
    return static_cast<HICON>(::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON,
                                           ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                           LR_SHARED));
}

}  // namespace ui
