#include <gtest/gtest.h>

#include "recordio/format.h"
