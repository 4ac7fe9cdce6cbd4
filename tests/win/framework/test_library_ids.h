#pragma once
// Resources that only the tests' copy of the language library holds (test_library.rc).
#define KV_TEST_DIALOG 900
#define KV_TEST_EDIT_TEXT 1101
#define KV_TEST_EDIT_NUMBER 1102
#define KV_TEST_CHECK 1103
#define KV_TEST_RADIO_FIRST 1104 // and the two after it
#define KV_TEST_GROUP_END 1107

#define KV_TEST_STRING_INSERTS 20001
#define KV_TEST_STRING_LONG 20002
