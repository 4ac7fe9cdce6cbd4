#include "ansi_codepage.h"

namespace kv {

// Outside Windows there is no system code page to ask; the stored texts are Windows-1252.
const IAnsiConverter& SystemAnsiConverter() noexcept {
    return Cp1252Converter();
}

} // namespace kv
