// main() of the Linux program.
#include "application.h"

int main(int argc, char** argv) { return zarvo::standin::qt::runProgram(argc, argv); }
