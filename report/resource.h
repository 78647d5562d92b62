// Resource ids of the report and finish windows' pictures (in ovanantimal's resources).
#pragma once

#define IDI_FINISH_EMBLEM 131
#define IDI_REPORT_TITLE 132
