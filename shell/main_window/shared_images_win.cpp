/*
 * Keeps one process-wide image list in a file-local handle. BuildSharedImageList frees any earlier
 * list, fills a new one from a resource bitmap strip and then the program icon, and stores it.
 * SharedImageList hands out that handle, and ReleaseSharedImageList destroys it and resets it to
 * null.
 */
#include "shell/main_window/shared_images_win.h"

#include "framework/win/handle_win.h"
#include "framework/win/resource_module_win.h"
#include "resources/image_list.h"
#include "resources/resource_ids.h"

namespace kv {

namespace {
HIMAGELIST g_images = nullptr;
}

bool BuildSharedImageList() {
    // Freeing first means a failed rebuild leaves SharedImageList returning null, not the old
    // list.
    ReleaseSharedImageList();
    UniqueHbitmap strip(LoadResBitmap(IDB_KIND_IMAGES));
    if (!strip) {
        return false;
    }
    // Initial room is the strip's pictures plus one for the icon, growing by one at a time.
    HIMAGELIST list = ::ImageList_Create(KV_IMAGE_SIZE, KV_IMAGE_SIZE, ILC_COLOR24 | ILC_MASK, KV_IMAGE_STRIP_COUNT + 1, 1);
    if (list == nullptr) {
        return false;
    }
    // The packed mask constant is split into red, green and blue bytes; strip pixels of exactly
    // that colour become transparent.
    constexpr COLORREF mask = RGB((KV_IMAGE_MASK_RGB >> 16) & 0xFF, (KV_IMAGE_MASK_RGB >> 8) & 0xFF,
                                  KV_IMAGE_MASK_RGB & 0xFF);
    ::ImageList_AddMasked(list, strip.get(), mask);
    UniqueHicon icon(LoadResIcon(IDI_PROGRAM, KV_IMAGE_SIZE));
    // A missing icon is not a failure; the list then ends after the strip's pictures.
    if (icon) {
        ::ImageList_AddIcon(list, icon.get());
    }
    g_images = list;
    return true;
}

HIMAGELIST SharedImageList() noexcept {
    return g_images;
}

void ReleaseSharedImageList() noexcept {
    if (g_images != nullptr) {
        ::ImageList_Destroy(g_images);
        g_images = nullptr;
    }
}

} // namespace kv
