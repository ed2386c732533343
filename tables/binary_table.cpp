#include "binary_table.h"
