// The one window of sumprobe: a file chosen in the open dialog or dropped on the window, and its
// whole-file CRC-32 and file signature beside "CRC32:" and "STRING:".
#pragma once

#include <string>

#include "engine/crc32.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/window.h"

class frmChecksum : public ui::Window {
    // Declared before the controls that use them, so they outlive the controls.
    ui::Font font_;
    ui::Font boldFont_;

public:
    frmChecksum() = default;
    ~frmChecksum() override { Destroy(); }

    // Control ids, for the window's own dispatch and for tests that drive it from outside.
    enum Id { IdLocation = 101, IdOpen = 102, IdCRC32 = 103, IdSTRING = 104, IdLabel0 = 110 };

    bool Create();

    ui::TextBox txtLocation;
    ui::PushButton cmdOpen;
    ui::Label lblEmpty[3];
    ui::TextBox txtCRC32;
    ui::TextBox txtSTRING;

protected:
    void OnCreate() override;
    void OnCommand(int id, int code, HWND control) override;
    void OnDropFiles(HDROP drop) override;
    void OnDestroy() override;

private:
    void cmdOpen_Click();
    void txtLocation_Change();

    clsGetCRC32 crc_;
};
