// faunex-server: loads the packages, opens a world folder and runs it headless.

#include <iostream>
#include <string>
#include <vector>

#include "runner.hpp"

int main(int argc, char** argv) {
    faunex_server::install_stop_signals();
    std::vector<std::string> args(argv + 1, argv + argc);
    return faunex_server::run_server(args, std::cin, std::cout, std::cerr);
}
