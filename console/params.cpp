#include "params.h"

SystemParams SysParam;
BrlParams BrlParam;
AutoFlags Auto;
