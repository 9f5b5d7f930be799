// A full disk for the recorder: while a StoreFails lives, no frame can be
// stored.
#pragma once

#include "engine/capture_tick.h"

namespace framelark::testing {

struct StoreFails {
  StoreFails() { SetStoreFailsForTests(true); }
  ~StoreFails() { SetStoreFailsForTests(false); }
  StoreFails(const StoreFails&) = delete;
  StoreFails& operator=(const StoreFails&) = delete;
};

}  // namespace framelark::testing
