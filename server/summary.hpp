#pragma once
// The summary printed at the end of a simulation: rows of (label, value).

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/server.hpp"

namespace faunex_server {

struct SummaryRow {
    std::string label, value;
};

class Summary {
public:
    void add(std::string label, std::string value);
    void add(std::string label, double value);  // shortest number text
    const std::vector<SummaryRow>& rows() const { return rows_; }
    // The value of the first row with this label; nullptr when absent.
    const std::string* find(std::string_view label) const;
    void print(std::ostream& out) const;

private:
    std::vector<SummaryRow> rows_;
};

// What the run loop measured.
struct RunInfo {
    double seconds_simulated = 0;
    uint64_t error_log_lines = 0;
    bool interrupted = false;  // stopped by a signal or /shutdown before the end
};

// Collects every row of the summary from the current state of the server.
Summary collect_summary(platform::Server& server, const RunInfo& run);

}  // namespace faunex_server
