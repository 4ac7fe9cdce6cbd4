#pragma once
// The program's version: the one place where its numbers are written. Included by the program's and
// the language library's resource scripts (their version resources) and by C++ code.
//
// The file version of a version resource is four 16-bit numbers; the build number is one 32-bit
// value and fills the last two of them, high half first.

#define KV_VERSION_MAJOR 4
#define KV_VERSION_MINOR 2
#define KV_VERSION_BUILD 70213

// Written with division so that the resource compiler can evaluate them too.
#define KV_VERSION_BUILD_HIWORD (KV_VERSION_BUILD / 65536)
#define KV_VERSION_BUILD_LOWORD (KV_VERSION_BUILD % 65536)

#define KV_FILEVERSION KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_BUILD_HIWORD, KV_VERSION_BUILD_LOWORD

#define KV_VERSION_STR_(x) #x
#define KV_VERSION_STR(x) KV_VERSION_STR_(x)
// "4.2.70213": major, minor and the whole build number.
#define KV_VERSION_TEXT                                                                                      \
    KV_VERSION_STR(KV_VERSION_MAJOR) "." KV_VERSION_STR(KV_VERSION_MINOR) "." KV_VERSION_STR(KV_VERSION_BUILD)

#define KV_COMPANY_NAME "Glimmerfold"
#define KV_PRODUCT_NAME "Keyvane"
#define KV_COPYRIGHT "Copyright (C) Glimmerfold"
