#pragma once
// Numbers of the macro actions' strings in the language library. Included by resource
// scripts and C++ code alike: plain #defines only.

// Notice when the keyboard hook stopped confirming the program's keys and output was given up.
#define IDS_OUTPUT_STOPPED 10900
