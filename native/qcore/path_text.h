#pragma once

#include <string>

#include "qcore/export.h"

// Text conversions of the standard path's quoted and wide forms.
namespace qfilesys {

// The UTF-8 text (repaired) as UTF-16, each code unit widened into one wide character.
QCORE_API std::wstring ToUnicode(const std::string& text);
// The low 16 bits of each wide character taken as a UTF-16 code unit, converted to UTF-8.
QCORE_API std::string FromUnicode(const std::wstring& text);
// The text in double quotes, inner double quotes doubled.
QCORE_API std::string __add_quotes(const std::string& text);
// The double-quoted text at `text`, doubled quotes made single.
QCORE_API std::string __remove_quotes(const char* text);

}  // namespace qfilesys
