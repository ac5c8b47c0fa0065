/*
 * Hands the command line to runProgram, whose result becomes the exit status.
 */
#include "driver/run.h"

int main(int argc, char** argv) {
  return telvorin::runProgram(argc, argv);
}
