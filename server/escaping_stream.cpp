/*
 * Gathers written characters in line_ and passes them on escaped in whole lines; a flush or the
 * destructor also sends an unfinished line.
 */
#include "escaping_stream.hpp"

#include "platform/text.hpp"

namespace faunex_server {

// The base starts without a buffer because buffer_ is built after it; rdbuf then installs the
// buffer and clears the badbit that the null buffer set.
EscapingStream::EscapingStream(std::ostream& to) : std::ostream(nullptr), buffer_(to) { rdbuf(&buffer_); }

EscapingStream::~EscapingStream() { buffer_.pubsync(); }

void EscapingStream::Buffer::write_line() {
    to_ << platform::escape_text(line_, true);
    line_.clear();
}

EscapingStream::Buffer::int_type EscapingStream::Buffer::overflow(int_type c) {
    // With eof there is no character to store; returning a value other than eof reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    line_ += traits_type::to_char_type(c);
    if (c == '\n') write_line();
    return c;
}

std::streamsize EscapingStream::Buffer::xsputn(const char* s, std::streamsize n) {
    line_.append(s, size_t(n));
    // Whole lines go on at once; a UTF-8 sequence never spans a line end.
    if (auto end = line_.rfind('\n'); end != std::string::npos) {
        std::string rest = line_.substr(end + 1);
        line_.resize(end + 1);
        write_line();
        line_ = std::move(rest);
    }
    return n;
}

int EscapingStream::Buffer::sync() {
    if (!line_.empty()) write_line();
    to_.flush();
    return to_ ? 0 : -1;
}

}  // namespace faunex_server
