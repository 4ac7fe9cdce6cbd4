#pragma once
// The repeat count of a macro: dialog 536, an edit with a spin control (range 0-10000). OK writes the
// count, brought into the spin's range, so that no count outside it reaches a macro.

#include <windows.h>

#include <cstdint>

#include "framework/win/dialog_win.h"

namespace kv {

inline constexpr uint32_t kMaxRepeatCount = 10000;

class CRepeatDialog final : public CDialog {
public:
    // `count` is read at initialisation and written on OK.
    CRepeatDialog(uint32_t& count, HWND parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    uint32_t& m_count;
    int32_t m_value = 0;
};

} // namespace kv
