#pragma once
// Resources that only the dialog tests' copies of the language library hold
// (dialogs_test_library.rc): a small dialog on the dialog base and its help strings.
#define KV_DLG_TEST_DIALOG 960 // also the dialog's own help text
#define KV_DLG_TEST_EDIT 961
#define KV_DLG_TEST_COMBO 962
#define KV_DLG_TEST_LONG 963      // a button with a help text longer than the pane
#define KV_DLG_TEST_NO_HELP 964   // a button without a help string
#define KV_DLG_TEST_MENU_ITEM 965 // a command with a help string
