#pragma once
// The process-wide pictures the start-up prepares: the shared 16x16 image list (one picture per
// macro kind from bitmap 24000, mask colour RGB(255,0,255), then the program's own icon) and the
// common word table. They live from start-up to the end of the run.

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace kv {

// Builds the image list from the language library; false when the bitmap is missing.
bool BuildSharedImageList();
// The list, or null before it is built. Owned by this module; freed by ReleaseSharedImageList.
HIMAGELIST SharedImageList() noexcept;
void ReleaseSharedImageList() noexcept;

} // namespace kv
