// The temporary file a chart or a ranked file is written to before it is
// renamed into place. At most one exists at a time; a signal that ends the
// run (hang-up, interrupt, quit, termination) removes it first.
#pragma once

#include <string>

namespace kolv::report {

// A new empty file in `folder` ("" for the current one) with a short name,
// so that any name the folder takes leaves room for it; held until
// release_temporary. -1 with errno set when it cannot be made.
int make_temporary(const std::string& folder, std::string& path);

// The process's file mode mask, read once.
unsigned creation_mask() noexcept;

// The temporary is renamed or removed: a signal no longer removes it.
void release_temporary() noexcept;

}  // namespace kolv::report
