#pragma once
// Numbers of the input prompt's dialog, controls and strings in the language library. Included by
// resource scripts and C++ code alike: plain #defines only.

#define IDD_INPUT_PROMPT 538
#define IDC_INPUT_ANSWER 1282   // the current answer
#define IDC_INPUT_PREVIOUS 1283 // the previous field
#define IDC_INPUT_NEXT 1284     // the next field, or finish on the last
#define IDC_INPUT_PREVIEW 1285  // the preview line (replaced by the preview control at start)

#define IDS_INPUT_NEXT 10210   // caption of IDC_INPUT_NEXT before the last field
#define IDS_INPUT_FINISH 10211 // caption of IDC_INPUT_NEXT on the last field
