#include <gtest/gtest.h>

#include "recordio/input_edit.h"
