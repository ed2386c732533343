#include "qortrans.h"

int main(int argc, char** argv) { return qortrans_main(argc, argv); }
