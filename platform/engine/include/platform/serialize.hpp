#pragma once
// The record serializer: data only, exact round trip, never evaluates anything.
//
// Text form: nil | true | false | number | "string" | { items }
//   items: value or [key]=value or name=value, separated by commas (one trailing comma
//   allowed); the array part first, then the keyed part in key order. Numbers are the
//   shortest text that reads back to the same double ("-0" included).
// Strings escape quotes, backslashes, control characters and also '{', '}' and ','
// (as \n \t \r or \ddd), so that any later re-layout of the text cannot change a
// string's content. The reader also takes \a \b \f \v \' \xhh; a raw control
// character inside a string is refused. Blanks, tabs and newlines between tokens are ignored.

#include <optional>
#include <string>
#include <string_view>

#include "platform/value.hpp"

namespace platform {

struct SerializeLimits {
    int max_depth = 32;
    size_t max_input = 16 * 1024 * 1024;
};

// Writes a value. Non-finite numbers are written as nil (they cannot be read back); tables
// nested deeper than the reader's max_depth are written but will not read back.
std::string serialize(const Value& v);
// The same texts appended to out, for callers that write a table's fields themselves (in
// the order serialize writes them: keys sorted, numbers before texts).
void serialize_to(std::string& out, const Value& v);
void serialize_text_to(std::string& out, std::string_view text);
void serialize_number_to(std::string& out, double n);
// Reads a value; nothing when the text is not exactly one well-formed value, is longer than
// max_input, nests tables deeper than max_depth, or holds a number out of the double range.
std::optional<Value> deserialize(std::string_view text, const SerializeLimits& limits = {});

// A readable rendering of any value, for log and console lines: a non-empty table spans
// lines, two blanks of indentation per level; numbers as format_number writes them.
std::string dump(const Value& v);

}  // namespace platform
