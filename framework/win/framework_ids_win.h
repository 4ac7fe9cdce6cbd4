#pragma once
// Numbers of the class library's own strings, which the program file keeps (framework_win.rc).
#define KV_IDS_DDX_NOT_AN_INTEGER 0xF110
#define KV_IDS_DDX_INTEGER_RANGE 0xF111 // %1 minimum, %2 maximum
