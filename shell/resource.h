// Resource ids of ovanantimal (the program icon is IDI_PROGRAM of ui/resources.h).
#pragma once

#define IDI_BTN_SCANNER 101
#define IDI_BTN_SETTINGS 102
#define IDI_BTN_HIDE 103
#define IDI_BTN_EXIT 104
#define IDI_VER_SCANNER 111
#define IDI_VER_ENGINE 112
#define IDI_VER_SIGNATURE 113
#define IDI_VER_ADMIN 114
#define IDI_VER_PROCESS 115
#define IDI_VER_OPTIMIZER 116
#define IDI_INFECTED 121
