/*
 * Sends log and console text to an in-memory capture, the debug log and the standard streams,
 * whichever of them are switched on. The free functions log and console pass their text to the
 * running server's write_log and write_console, which escape it first. With no server, errors and
 * console text go straight to the standard streams and other log levels are dropped. Captured log
 * entries keep the escaped message without time or level, and that is what the Capture lookups
 * compare against.
 */
#include <chrono>
#include <ctime>
#include <iostream>

#include "impl.hpp"
#include "platform/text.hpp"

namespace platform {

const char* log_level_name(LogLevel l) {
    switch (l) {
        case LogLevel::error: return "error";
        case LogLevel::action: return "action";
        case LogLevel::info: return "info";
        case LogLevel::verbose: return "verbose";
    }
    return "info";
}

// Names match exactly, letter case included, and "warning" counts as action. On an unknown name
// out keeps its value, so a caller can preset a default.
bool parse_log_level(std::string_view s, LogLevel& out) {
    if (s == "error") out = LogLevel::error;
    else if (s == "action" || s == "warning") out = LogLevel::action;
    else if (s == "info") out = LogLevel::info;
    else if (s == "verbose") out = LogLevel::verbose;
    else return false;
    return true;
}

namespace {

// Appends "YYYY-MM-DD HH:MM:SS" of the local time now.
void append_timestamp(std::string& out) {
    // Lines come in bursts: a second is formatted once.
    thread_local std::time_t last = -1;
    // Holds the 19 characters and the closing null; being per thread, it needs no lock.
    thread_local char text[32] = "";
    thread_local size_t size = 0;
    std::time_t t = std::time(nullptr);
    if (t != last) {
        std::tm tm{};
        localtime_r(&t, &tm);
        size = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
        last = t;
    }
    out.append(text, size);
}

const char* level_tag(LogLevel l) {
    switch (l) {
        case LogLevel::error: return "ERROR";
        case LogLevel::action: return "ACTION";
        case LogLevel::info: return "INFO";
        case LogLevel::verbose: return "VERBOSE";
    }
    return "INFO";
}

}  // namespace

void ServerImpl::write_log(LogLevel level, std::string_view raw) {
    // Errors are counted before the early return below, so the count holds even when nothing takes
    // the line.
    if (level == LogLevel::error) ++stats.log_errors;
    bool to_stderr = options.log_to_stderr && level <= options.stderr_level;
    const bool to_file = debug_log.is_open();
    if (!capture_on && !to_file && !to_stderr) return;
    if (!to_file && !to_stderr) {
        // No text reaches a log line with control characters of its own.
        capture.log.push_back({level, escape_text(raw, true)});
        return;
    }
    // Built in place, in a buffer that keeps its room from line to line.
    thread_local std::string line;
    line.clear();
    append_timestamp(line);
    line += ": ";
    line += level_tag(level);
    line += ": ";
    // Marks where the message starts: the capture takes the text from here on.
    const size_t text_at = line.size();
    append_escaped(line, raw, true);
    if (capture_on) capture.log.push_back({level, line.substr(text_at)});
    line += '\n';
    if (to_file) debug_log << line;
    if (to_stderr) std::cerr << line;
    // A single huge line would otherwise hold its memory for as long as the thread lives.
    if (line.capacity() > 4096) std::string().swap(line);
}

void ServerImpl::write_console(std::string_view raw) {
    if (!capture_on && !options.log_to_stderr) return;
    std::string text = escape_text(raw, true);
    if (options.log_to_stderr) std::cout << text << '\n';
    if (capture_on) capture.console.push_back(std::move(text));
}

void log(LogLevel level, std::string_view text) {
    if (ServerImpl* s = impl_or_null()) s->write_log(level, text);
    else if (level == LogLevel::error) std::cerr << "ERROR: " << text << '\n';
}

void console(std::string_view text) {
    if (ServerImpl* s = impl_or_null()) s->write_console(text);
    else std::cout << text << '\n';
}

bool Capture::has_log(std::string_view text) const {
    for (auto& l : log)
        if (l.text == text) return true;
    return false;
}

bool Capture::has_console(std::string_view text) const {
    for (auto& l : console)
        if (l == text) return true;
    return false;
}

// Counts lines, not occurrences: a line holding the substring twice adds 1.
size_t Capture::count_log(std::string_view substring) const {
    size_t n = 0;
    for (auto& l : log)
        if (l.text.find(substring) != std::string::npos) ++n;
    return n;
}

}  // namespace platform
