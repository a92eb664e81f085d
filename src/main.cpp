/*
 * Hands the command line to runApplication, whose result becomes the exit code.
 */
#include "layout/app_main.h"

int main(int argc, char* argv[]) { return runApplication(argc, argv); }
