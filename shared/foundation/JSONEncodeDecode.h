#pragma once
// JSON string escaping shared by the text builders and the event record.
#include <string>
#include <string_view>

namespace lmr {

// Escapes a UTF-8 text per UTF-16 code unit: \" \/ \\ \b \t \n \f \r, every other control
// character and everything above 127 as \uXXXX (upper-case hex; surrogate pairs beyond the BMP).
// Bytes that are not valid UTF-8 become \uFFFD.
std::string JSONEscapeString(std::string_view text);

// Undoes \/ \b \t \n \f \r and \\ only; \" and \uXXXX are copied unchanged.
std::string JSONUnescapeString(std::string_view text);

// Appends the escaped form of text to out (single pass, no temporary).
void AppendJSONEscaped(std::string& out, std::string_view text);

// Decodes one UTF-8 code point at text[pos]; advances pos. Returns false (and consumes one byte)
// for an invalid or truncated sequence.
bool DecodeUTF8CodePoint(std::string_view text, size_t& pos, char32_t& cp);

}  // namespace lmr
