// The client itself, started as main() starts it, with the first-frame probe.
#include "layout/app_main.h"
#include "first_frame_probe.h"

int main(int argc, char* argv[]) { return runApplication(argc, argv); }
