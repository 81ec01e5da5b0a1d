#pragma once
// Pieces of the package that its load function puts together.

#include "nature_classic/nature_classic.hpp"

namespace nature_classic::detail {

// The package's own configuration: the water distance and the least light.
void load_config(nature_table& t);

// The server step callback that works off the queue.
void work_queue(double dtime);

void register_blossom_node(const nature_table& t);
void register_actions(const nature_table& t);

}  // namespace nature_classic::detail
