#pragma once
// An output stream that escapes control characters (line ends and tabs pass) of everything
// written to it, line by line, into another stream: text a player typed cannot steer the
// terminal of the console.

#include <ostream>
#include <streambuf>
#include <string>

namespace faunex_server {

class EscapingStream : public std::ostream {
public:
    explicit EscapingStream(std::ostream& to);
    ~EscapingStream() override;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::ostream& to) : to_(to) {}
        void write_line();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        std::ostream& to_;
        std::string line_;
    };
    Buffer buffer_;
};

}  // namespace faunex_server
