#pragma once
// Data exchange between a dialog's controls and its members, in one routine for both directions
// (CDialog::DoDataExchange). Loading writes the members into the controls; saving reads the
// controls back and validates. A failed validation tells the user (class library strings of the
// program file), puts the focus on the control and abandons the exchange.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Thrown by CDataExchange::Fail; caught by CDialog::UpdateData and by nothing else.
struct DataExchangeFailure {};

class CDataExchange {
public:
    CDataExchange(HWND dialog, bool saveAndValidate) noexcept : m_dialog(dialog), m_save(saveAndValidate) {}

    bool SaveAndValidate() const noexcept { return m_save; }
    HWND Dialog() const noexcept { return m_dialog; }
    // The control `id`, remembered as the one to focus should validation fail.
    HWND PrepareCtrl(int id) noexcept;
    // Focuses the last prepared control (selecting an edit's text) and abandons the exchange.
    [[noreturn]] void Fail();

private:
    HWND m_dialog;
    bool m_save;
    HWND m_lastControl = nullptr;
};

// A control's whole text.
void DDX_Text(CDataExchange& dx, int id, std::string& value);
// A signed decimal integer, without a range; saving fails for text that is not one.
void DDX_Text(CDataExchange& dx, int id, int32_t& value);
// A signed decimal integer that must lie in [minimum, maximum] when saved.
void DDX_Int(CDataExchange& dx, int id, int32_t& value, int32_t minimum, int32_t maximum);
// A check box's state: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
void DDX_Check(CDataExchange& dx, int id, int& state);
void DDX_Check(CDataExchange& dx, int id, bool& checked);
// A group of radio buttons starting at `firstId` (the one with WS_GROUP) and running to the next
// control with WS_GROUP: the index of the checked one, -1 for none.
void DDX_Radio(CDataExchange& dx, int firstId, int& index);

// The integer rule of the exchange: optional blanks, an optional sign, decimal digits, optional
// blanks, and a value that fits 32 bits.
std::optional<int32_t> ParseDialogInteger(std::string_view text) noexcept;

} // namespace kv
