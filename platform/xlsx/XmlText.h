#pragma once
// Text escaping shared by the reader and the writer: XML 1.0 escapes, and the _xHHHH_ form
// that spreadsheet files use for characters XML cannot carry.
#include <string>

namespace Xlsx {

// For element content and attribute values; control characters become _xHHHH_, a carriage
// return a character reference (so readers do not fold it into a line feed).
std::string XmlEscape(const std::string& text);
// Decodes _xHHHH_ sequences (the text is already unescaped by the XML reader).
std::string DecodeOoxmlEscapes(const std::string& text);

}  // namespace Xlsx
