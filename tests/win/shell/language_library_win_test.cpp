// What the language library must hold for the shell: captions, the common words, the kind
// pictures as an image list, the icons in both sizes, the cursors and the About picture.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/test_library_win.h"
#include "framework/win/handle_win.h"
#include "framework/win/resource_module_win.h"
#include "resources/image_list.h"
#include "resources/resource_ids.h"

namespace {

// Kept for each test, so every resource is loaded from the test library.
class LanguageLibraryTest : public ::testing::Test {
protected:
    kv_test::TestLibraryScope library;
};

// If GetObjectA fails, info stays zeroed and the size is {0, 0}.
SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    ::GetObjectA(bitmap, sizeof(info), &info);
    return {info.bmWidth, info.bmHeight};
}

TEST_F(LanguageLibraryTest, HoldsTheMessageCaptionsAndEighteenCommonWords) {
    EXPECT_FALSE(kv::LoadResString(IDS_CAPTION_ERROR).empty());
    EXPECT_FALSE(kv::LoadResString(IDS_CAPTION).empty());
    const std::string words = kv::LoadResString(IDS_COMMON_WORDS);
    std::vector<std::string> split;
    std::stringstream stream(words);
    // Split on '|'; getline yields no piece after a final '|', so "a|b|" counts 2, while an empty
    // piece in the middle is caught below.
    for (std::string word; std::getline(stream, word, '|');) {
        split.push_back(word);
    }
    ASSERT_EQ(split.size(), 18u) << words;
    for (const std::string& word : split) {
        EXPECT_FALSE(word.empty()) << words;
    }
}

TEST_F(LanguageLibraryTest, KindPicturesMakeAnImageListWithOnePicturePerKind) {
    kv::UniqueHbitmap strip(kv::LoadResBitmap(IDB_KIND_IMAGES));
    ASSERT_TRUE(strip);
    const SIZE size = BitmapSize(strip.get());
    EXPECT_EQ(size.cx, KV_IMAGE_SIZE * KV_IMAGE_STRIP_COUNT);
    EXPECT_EQ(size.cy, KV_IMAGE_SIZE);

    // Starts with no images and grows one at a time.
    HIMAGELIST list = ::ImageList_Create(KV_IMAGE_SIZE, KV_IMAGE_SIZE, ILC_COLOR24 | ILC_MASK, 0, 1);
    ASSERT_NE(list, nullptr);
    // Magenta is the mask colour; the strip's pictures start at index 0.
    EXPECT_EQ(::ImageList_AddMasked(list, strip.get(), RGB(255, 0, 255)), 0);
    kv::UniqueHicon programIcon(kv::LoadResIcon(IDI_PROGRAM, 16));
    ASSERT_TRUE(programIcon);
    // Added after the strip, the program icon must land at the index the shell uses for it.
    EXPECT_EQ(::ImageList_AddIcon(list, programIcon.get()), KV_IMAGE_INDEX_PROGRAM_ICON);
    EXPECT_EQ(::ImageList_GetImageCount(list), KV_IMAGE_STRIP_COUNT + 1);
    ::ImageList_Destroy(list);

    // Kinds 0 and 17 map to their own pictures; kind 254 maps to a picture inside the strip.
    EXPECT_EQ(kv::ImageIndexOfKind(0), 0);
    EXPECT_EQ(kv::ImageIndexOfKind(17), 17);
    EXPECT_EQ(kv::ImageIndexOfKind(254), KV_IMAGE_INDEX_ADDITIONAL_DATA);
    EXPECT_LT(kv::ImageIndexOfKind(254), KV_IMAGE_STRIP_COUNT);
}

// Transparent corners read as the mask colour: no picture paints over the whole cell.
TEST_F(LanguageLibraryTest, KindPicturesLeaveTheMaskColourAroundThem) {
    kv::UniqueHbitmap strip(kv::LoadResBitmap(IDB_KIND_IMAGES));
    ASSERT_TRUE(strip);
    // The strip is selected into a memory DC so GetPixel can read it; picture k starts at x = k *
    // KV_IMAGE_SIZE.
    kv::UniqueHdc dc(::CreateCompatibleDC(nullptr));
    const HGDIOBJ old = ::SelectObject(dc.get(), strip.get());
    for (int k = 0; k < KV_IMAGE_STRIP_COUNT; ++k) {
        int maskPixels = 0;
        int painted = 0;
        for (int y = 0; y < KV_IMAGE_SIZE; ++y) {
            for (int x = 0; x < KV_IMAGE_SIZE; ++x) {
                (::GetPixel(dc.get(), k * KV_IMAGE_SIZE + x, y) == RGB(255, 0, 255) ? maskPixels : painted)++;
            }
        }
        EXPECT_GT(maskPixels, 0) << "picture " << k;
        // More than 16 non-mask pixels, so the picture is not nearly empty.
        EXPECT_GT(painted, 16) << "picture " << k << " is nearly empty";
    }
    ::SelectObject(dc.get(), old);
}

TEST_F(LanguageLibraryTest, IconsComeInBothSizes) {
    for (uint32_t id :
         {IDI_PROGRAM, IDI_TRAY_RECORDING, IDI_TRAY_BLINK_OFF, IDI_TRAY_WINDOW, IDI_TRAY_PLAYBACK}) {
        for (int size : {16, 32}) {
            kv::UniqueHicon icon(kv::LoadResIcon(id, size));
            ASSERT_TRUE(icon) << "icon " << id << " at " << size;
            ICONINFO info{};
            ASSERT_TRUE(::GetIconInfo(icon.get(), &info));
            // GetIconInfo creates both bitmaps for the caller, so they are owned here and deleted;
            // only the colour bitmap's width is checked.
            kv::UniqueHbitmap color(info.hbmColor);
            kv::UniqueHbitmap mask(info.hbmMask);
            ASSERT_TRUE(color);
            EXPECT_EQ(BitmapSize(color.get()).cx, size) << "icon " << id;
        }
    }
}

TEST_F(LanguageLibraryTest, CursorsAndTheAboutPictureExist) {
    for (uint32_t id : {IDCUR_DRAG_MOVE, IDCUR_LINK_HAND, IDCUR_DRAG_COPY}) {
        EXPECT_NE(kv::LoadResCursor(id), nullptr) << "cursor " << id;
    }
    kv::UniqueHbitmap about(kv::LoadResBitmap(IDB_ABOUT_PICTURE));
    ASSERT_TRUE(about);
    const SIZE size = BitmapSize(about.get());
    // The picture must be taller than wide.
    EXPECT_GT(size.cy, size.cx); // an upright picture beside the dialog's text
}

} // namespace
