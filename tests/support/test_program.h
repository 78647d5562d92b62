// The program object of ovanantimal for in-process tests of its windows (test executables that
// link the shell): one per test process, made on first use, with its application window and
// Information window; the main window on request, as start-up would make it.
#pragma once

#include <gtest/gtest.h>

#include "shell/program.h"

inline shell::Program& TestProgram() {
    static shell::Program program;
    static const bool created = program.Create();
    EXPECT_TRUE(created) << "the application and Information windows";
    return program;
}

inline frmMain& TestMainWindow() {
    shell::Program& program = TestProgram();
    EXPECT_TRUE(program.CreateMainWindow());
    return program.main;
}
