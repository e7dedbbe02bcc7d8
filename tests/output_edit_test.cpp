#include <gtest/gtest.h>

#include "recordio/output_edit.h"
